/** Chart arithmetic that needs no canvas: label spacing and the value range. */

/** Horizontal labels closer than this overlap at the sizes charts use ("Mar 30" is about 35 pixels). */
export const MIN_LABEL_SPACING_PX = 64;

/** Indices of the points that get a horizontal label: evenly spaced, the first always among them. */
export function labelIndices(pointCount: number, plotWidthPx: number): number[] {
  if (pointCount <= 0) return [];
  const room = Math.max(1, Math.floor(plotWidthPx / MIN_LABEL_SPACING_PX));
  const step = Math.max(1, Math.ceil(pointCount / room));
  const indices: number[] = [];
  for (let index = 0; index < pointCount; index += step) indices.push(index);
  return indices;
}

/** The horizontal range: a single point sits in the middle instead of on the left edge. */
export function pointRange(pointCount: number): [number, number] {
  return pointCount > 1 ? [0, pointCount - 1] : [-1, 1];
}

/** Areas grow from 0, so the range always holds 0; a chart of zeros still gets a range above it. */
export function valueBounds(min: number | null, max: number | null): [number, number] {
  const low = Math.min(0, min ?? 0);
  const high = Math.max(0, max ?? 0);
  return high === low ? [low, low + 1] : [low, high];
}

/**
 * Steps between value-axis labels: 1, 2 and 5 times a power of ten, never below 1, so labels
 * printed as whole numbers (dollars, counts, whole percentages) never repeat.
 */
export const WHOLE_STEPS: readonly number[] = Array.from({ length: 13 }, (_, power) => 10 ** power).flatMap((scale) => [
  scale,
  2 * scale,
  5 * scale,
]);
