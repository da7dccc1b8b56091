/** Readers for answer fields whose shape the backend does not guarantee. */

export type JsonRecord = Readonly<Record<string, unknown>>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function fieldOf(value: unknown, name: string): unknown {
  return isRecord(value) ? value[name] : undefined;
}

/** The field when it is non-empty text, else undefined. */
export function nonEmptyText(value: unknown, name: string): string | undefined {
  const field = fieldOf(value, name);
  return typeof field === "string" && field !== "" ? field : undefined;
}

/** The field when it is a finite number, else 0. */
export function numberOrZero(value: unknown, name: string): number {
  const field = fieldOf(value, name);
  return typeof field === "number" && Number.isFinite(field) ? field : 0;
}

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
