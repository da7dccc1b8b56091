/** The amount typed in the withdraw dialog, read as cents, and the labels of payout destinations. */

/** Payouts below a dollar cost more to send than they carry. */
export const MIN_PAYOUT_CENTS = 100;

/** The typed dollars as whole cents; null when the text is not a number or out of bounds. */
export function payoutCents(text: string, availableCents: number): number | null {
  if (text.trim() === "") return null;
  const dollars = Number(text);
  if (!Number.isFinite(dollars)) return null;
  const cents = Math.round(dollars * 100);
  return cents < MIN_PAYOUT_CENTS || cents > availableCents ? null : cents;
}

/** "Chase ****6789": the bank's name, else the card's brand, then the last four digits. */
export function destinationLabel(
  bankName: string | null | undefined,
  brand: string | null | undefined,
  last4: string | null | undefined,
): string {
  return `${bankName ?? brand ?? ""} ****${last4 ?? ""}`;
}

/** A fresh key for a payout request, so that its retries are recognised as the same request. */
export function newIdempotencyKey(): string {
  return crypto.randomUUID();
}
