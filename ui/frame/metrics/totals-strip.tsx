/** A row of range totals separated by thin rules: small capital labels over their values. */
import { Panel } from "../panel";
import { LOADING_TEXT } from "./metric";

export interface StripTotal {
  label: string;
  value: string;
  /** A text colour class for the value. */
  tone?: string;
}

export function TotalsStrip({ totals, loading }: { totals: readonly StripTotal[]; loading: boolean }) {
  return (
    <Panel
      as="dl"
      className="grid divide-x divide-white/10"
      style={{ gridTemplateColumns: `repeat(${totals.length}, minmax(0, 1fr))` }}
    >
      {totals.map((total) => (
        <div key={total.label} className="flex flex-col gap-1 px-5 py-4">
          <dt className="text-[11px] font-medium tracking-wider text-slate-400 uppercase">{total.label}</dt>
          <dd data-total={total.label} className={`text-lg font-semibold tabular-nums ${total.tone ?? "text-white"}`}>
            {loading ? LOADING_TEXT : total.value}
          </dd>
        </div>
      ))}
    </Panel>
  );
}
