/** Chart settings shared by the event analytics and revenue tabs. */

export const EVENT_CHART_HEIGHT = 288;
export const EVENT_CHART_LABEL_SIZE = 11;

/**
 * A number as it is, without compact or percent forms. Ratios are cut to two decimals, since a
 * long binary fraction says nothing more and would not fit the tooltip.
 */
export function plainNumber(value: number): string {
  return String(Math.round(value * 100) / 100);
}
