/** The title of a workspace tab that charts a range, with the range selector beside it. */
import type { TimeRange } from "../backend/index";
import { RangeSelector } from "../frame/metrics/range-selector";

export interface EventTabHeaderProps {
  title: string;
  range: TimeRange;
  onRangeChange: (range: TimeRange) => void;
}

export function EventTabHeader({ title, range, onRangeChange }: EventTabHeaderProps) {
  return (
    <header className="flex items-center justify-between gap-4">
      <h1 className="text-xl font-semibold text-white">{title}</h1>
      <RangeSelector range={range} onChange={onRangeChange} />
    </header>
  );
}
