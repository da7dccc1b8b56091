/** A backend answer with a failure status; the message is the backend's own when it gave one. */
export class ApiError extends Error {
  override name = "ApiError";

  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}
