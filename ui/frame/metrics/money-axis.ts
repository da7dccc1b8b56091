/** How revenue charts print dollar amounts: short on the axis, exact in the tooltip. */

const CENTS_PER_DOLLAR = 100;

/** The backend counts money in cents; charts show dollars. */
export function centsToDollars(cents: number): number {
  return cents / CENTS_PER_DOLLAR;
}

export function dollarAxisLabel(dollars: number): string {
  if (dollars >= 1_000_000) return `$${(dollars / 1_000_000).toFixed(1)}M`;
  if (dollars >= 1_000) return `$${(dollars / 1_000).toFixed(1)}K`;
  return `$${Math.round(dollars)}`;
}

/** Two decimals and no grouping, as the tooltip reads. */
export function dollarTooltip(dollars: number): string {
  return `$${dollars.toFixed(2)}`;
}

/** Whole dollars, as the event revenue tab's axis reads. */
export function wholeDollars(dollars: number): string {
  return `$${Math.round(dollars)}`;
}
