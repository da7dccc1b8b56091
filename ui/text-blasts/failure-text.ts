import { errorMessageOf } from "../frame/error-message";

/** What the organiser reads when a send fails: the backend's reason, or a plain fallback. */
export function sendFailureText(reason: unknown): string {
  const message = errorMessageOf(reason);
  return message === "" ? "The blast could not be sent; try again." : `Not sent: ${message}`;
}
