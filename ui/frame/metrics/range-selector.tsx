/** The row of range codes above every time-series view. */
import { TIME_RANGES } from "../../backend/index";
import type { TimeRange } from "../../backend/index";

export interface RangeSelectorProps {
  range: TimeRange;
  onChange: (range: TimeRange) => void;
}

export function RangeSelector({ range, onChange }: RangeSelectorProps) {
  return (
    <div role="group" aria-label="Time range" className="flex shrink-0 gap-1 rounded-lg border border-white/10 p-0.5">
      {TIME_RANGES.map((code) => (
        <button
          key={code}
          type="button"
          aria-pressed={code === range}
          onClick={() => onChange(code)}
          className={`rounded-md px-2.5 py-1 text-xs font-medium transition-colors ${
            code === range ? "bg-white/10 text-white" : "text-slate-400 hover:text-slate-200"
          }`}
        >
          {code}
        </button>
      ))}
    </div>
  );
}
