/** The readable text of a failure; empty when it carries none, so the caller can word its own. */
export function errorMessageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : "";
}
