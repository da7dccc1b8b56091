/** One event's revenue over a chosen range: its totals and gross against net revenue. */
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { DEFAULT_TIME_RANGE } from "../backend/analytics-api";
import type { TimeRange } from "../backend/analytics-api";
import type { BackendId } from "../backend/index";
import { AreaChart, ChartLoading, preloadChart } from "../frame/chart";
import { formatCents, formatCompact } from "../frame/format";
import { bucketDates, bucketsOf, fieldSeries, figure } from "../insights/metric-series";
import { dollarTooltip, wholeDollars } from "../insights/money-axis";
import { RangeSelector } from "../insights/range-selector";
import { TotalsStrip } from "../insights/totals-strip";
import { EVENT_CHART_HEIGHT, EVENT_CHART_LABEL_SIZE } from "./event-chart";
import { eventRevenueQuery } from "./event-queries";

const FILL_OPACITY = 0.15;
const toDollars = (cents: number) => cents / 100;

export function EventRevenueTab({ eventId }: { eventId: BackendId }) {
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  useEffect(preloadChart, []);
  const series = useQuery(eventRevenueQuery(eventId, range));
  const loading = series.isPending;
  const totals = series.data?.totals;
  const chart = useMemo(() => {
    const buckets = bucketsOf(series.data?.data);
    return {
      dates: bucketDates(buckets),
      gross: fieldSeries(buckets, "grossRevenue").map(toDollars),
      net: fieldSeries(buckets, "netRevenue").map(toDollars),
    };
  }, [series.data]);

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-center justify-between gap-4">
        <h1 className="text-xl font-semibold text-white">Event Revenue</h1>
        <RangeSelector range={range} onChange={setRange} />
      </header>
      <TotalsStrip
        loading={loading}
        totals={[
          { label: "Gross", value: formatCents(figure(totals?.grossRevenue)) },
          { label: "Fees", value: formatCents(figure(totals?.platformFees)), tone: "text-red-400" },
          { label: "Net", value: formatCents(figure(totals?.netRevenue)), tone: "text-emerald-400" },
          { label: "Transactions", value: formatCompact(figure(totals?.transactionCount)) },
        ]}
      />
      <section aria-label="Gross and net revenue over time" className="rounded-xl border border-white/10 bg-white/[0.02] p-5">
        {loading ? (
          <ChartLoading height={EVENT_CHART_HEIGHT} />
        ) : (
          <AreaChart
            label="Gross and net revenue chart"
            pointLabels={chart.dates}
            series={[
              { name: "Gross", color: "#3390ff", values: chart.gross, fillOpacity: FILL_OPACITY },
              { name: "Net", color: "#34d399", values: chart.net, fillOpacity: FILL_OPACITY },
            ]}
            height={EVENT_CHART_HEIGHT}
            labelSize={EVENT_CHART_LABEL_SIZE}
            formatAxis={wholeDollars}
            formatTooltip={dollarTooltip}
          />
        )}
      </section>
    </div>
  );
}
