/** A stored phone number in the North American written form; any other number as it was stored. */
const NORTH_AMERICAN_DIGITS = 10;

export function formatUsPhone(stored: string): string {
  const digits = stored.replace(/\D/g, "");
  if (digits.length === NORTH_AMERICAN_DIGITS + 1 && digits.startsWith("1")) {
    return `+1 (${digits.slice(1, 4)}) ${digits.slice(4, 7)}-${digits.slice(7)}`;
  }
  if (digits.length === NORTH_AMERICAN_DIGITS) {
    return `(${digits.slice(0, 3)}) ${digits.slice(3, 6)}-${digits.slice(6)}`;
  }
  return stored;
}
