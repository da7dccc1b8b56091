import { errorMessageOf } from "../frame/error-message";

/** What failed, followed by the backend's reason when it gave one. */
export function failureText(what: string, failure: unknown): string {
  const reason = errorMessageOf(failure);
  return reason === "" ? what : `${what}: ${reason}`;
}
