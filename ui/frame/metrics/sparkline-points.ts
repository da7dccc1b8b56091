/** Geometry of the small trend line on metric cards: a 40 × 14 box, values on a band from y = 2 to 12. */

export const SPARKLINE_WIDTH = 40;
export const SPARKLINE_HEIGHT = 14;
const BASELINE_Y = 12;
const BAND_HEIGHT = 10;

/**
 * The polyline's points. The top of the scale is at least 1, so a series of small values (below 1)
 * stays low instead of filling the band; a flat series lies on the baseline.
 */
export function sparklinePoints(values: readonly number[]): string {
  if (values.length < 2) return "";
  const max = Math.max(...values, 1);
  const min = Math.min(...values);
  const span = max - min === 0 ? 1 : max - min;
  const last = values.length - 1;
  return values
    .map((value, index) => {
      const x = (index / last) * SPARKLINE_WIDTH;
      const y = BASELINE_Y - ((value - min) / span) * BAND_HEIGHT;
      return `${round(x)},${round(y)}`;
    })
    .join(" ");
}

/** Enough precision for a 40-pixel drawing without long float texts in the markup. */
const round = (value: number) => Math.round(value * 100) / 100;
