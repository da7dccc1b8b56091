/** The small trend line of a metric card. */
import { palette, withOpacity } from "../palette";
import { SPARKLINE_HEIGHT, SPARKLINE_WIDTH, sparklinePoints } from "./sparkline-points";

/** Cards that are not chosen show their trend in grey, so only the chosen one carries colour. */
const UNSELECTED_STROKE = withOpacity(palette.quiet, 0.3);

export function Sparkline({
  values,
  color,
  selected,
}: {
  values: readonly number[];
  color: string;
  selected: boolean;
}) {
  return (
    <svg
      width={SPARKLINE_WIDTH}
      height={SPARKLINE_HEIGHT}
      viewBox={`0 0 ${SPARKLINE_WIDTH} ${SPARKLINE_HEIGHT}`}
      aria-hidden="true"
      className="shrink-0"
    >
      <polyline
        points={sparklinePoints(values)}
        fill="none"
        stroke={selected ? color : UNSELECTED_STROKE}
        strokeWidth={1.5}
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
