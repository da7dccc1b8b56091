/** One event's revenue over a chosen range: its totals and gross against net revenue. */
import { useMemo } from "react";
import type { BackendId } from "../backend/index";
import { formatCompact } from "../frame/format";
import { ChartPanel } from "../frame/metrics/chart-panel";
import { bucketsOf, fieldSeries, figure } from "../frame/metrics/metric-series";
import { centsToDollars, dollarTooltip, wholeDollars } from "../frame/metrics/money-axis";
import { revenueTotals } from "../frame/metrics/revenue-totals";
import { TotalsStrip } from "../frame/metrics/totals-strip";
import { useRangedSeries } from "../frame/metrics/use-ranged-series";
import { palette } from "../frame/palette";
import { EVENT_CHART_HEIGHT, EVENT_CHART_LABEL_SIZE } from "./event-chart";
import { eventRevenueQuery } from "./event-queries";
import { EventTabHeader } from "./event-tab-header";

const FILL_OPACITY = 0.15;

export function EventRevenueTab({ eventId }: { eventId: BackendId }) {
  const { range, setRange, answer, loading, dates } = useRangedSeries((chosen) => eventRevenueQuery(eventId, chosen));
  const totals = answer?.totals;
  const dollars = useMemo(() => {
    const buckets = bucketsOf(answer?.data);
    return {
      gross: fieldSeries(buckets, "grossRevenue").map(centsToDollars),
      net: fieldSeries(buckets, "netRevenue").map(centsToDollars),
    };
  }, [answer]);

  return (
    <div className="flex flex-col gap-6 p-6">
      <EventTabHeader title="Event Revenue" range={range} onRangeChange={setRange} />
      <TotalsStrip
        loading={loading}
        totals={[
          ...revenueTotals(totals),
          { label: "Transactions", value: formatCompact(figure(totals?.transactionCount)) },
        ]}
      />
      <ChartPanel
        label="Gross and net revenue over time"
        loading={loading}
        chart={{
          label: "Gross and net revenue chart",
          pointLabels: dates,
          series: [
            { name: "Gross", color: palette.brand, values: dollars.gross, fillOpacity: FILL_OPACITY },
            { name: "Net", color: palette.series.emerald, values: dollars.net, fillOpacity: FILL_OPACITY },
          ],
          height: EVENT_CHART_HEIGHT,
          labelSize: EVENT_CHART_LABEL_SIZE,
          formatAxis: wholeDollars,
          formatTooltip: dollarTooltip,
        }}
      />
    </div>
  );
}
