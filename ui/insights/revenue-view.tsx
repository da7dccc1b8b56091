/** The organiser's earnings over a chosen range: totals, six metrics and a chart of one. */
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { DEFAULT_TIME_RANGE } from "../backend/analytics-api";
import type { TimeRange } from "../backend/analytics-api";
import { ChartLoading, preloadChart } from "../frame/chart";
import { formatCents } from "../frame/format";
import { MessageBlock } from "../frame/message-block";
import { revenueTimeSeriesQuery } from "./insight-queries";
import { LOADING_TEXT } from "./metric";
import { MetricGrid } from "./metric-grid";
import { bucketDates, bucketsOf, figure } from "./metric-series";
import { RangeSelector } from "./range-selector";
import { REVENUE_CHART_HEIGHT, RevenueChart } from "./revenue-chart";
import { deriveRevenueMetrics } from "./revenue-metrics";
import { TotalsStrip } from "./totals-strip";

export function RevenueView() {
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  const [selected, setSelected] = useState(0);
  useEffect(preloadChart, []);
  const series = useQuery(revenueTimeSeriesQuery(range));
  const metrics = useMemo(() => deriveRevenueMetrics(series.data), [series.data]);
  const dates = useMemo(() => bucketDates(bucketsOf(series.data?.data)), [series.data]);
  const loading = series.isPending;
  const totals = series.data?.totals;
  const metric = metrics[selected] ?? metrics[0];
  if (metric === undefined) return null;

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-white">Revenue</h1>
          <p className="text-sm text-slate-400">Earnings across all events</p>
        </div>
        <RangeSelector range={range} onChange={setRange} />
      </header>
      <TotalsStrip
        loading={loading}
        totals={[
          { label: "Gross", value: formatCents(figure(totals?.grossRevenue)) },
          { label: "Fees", value: formatCents(figure(totals?.platformFees)), tone: "text-red-400" },
          { label: "Net", value: formatCents(figure(totals?.netRevenue)), tone: "text-emerald-400" },
        ]}
      />
      <MetricGrid metrics={metrics} selected={selected} loading={loading} columns={3} onSelect={setSelected} />
      <section aria-labelledby="revenue-chart" className="rounded-xl border border-white/10 bg-white/[0.02] p-5">
        <div className="mb-4 flex items-baseline gap-3">
          <h2 id="revenue-chart" className="text-sm font-medium text-slate-400">
            {metric.label}
          </h2>
          <span className="text-lg font-semibold text-white tabular-nums">{loading ? LOADING_TEXT : metric.value}</span>
        </div>
        {loading ? (
          <ChartLoading height={REVENUE_CHART_HEIGHT} />
        ) : metric.series.length > 0 ? (
          <RevenueChart metric={metric} dates={dates} />
        ) : (
          <div className="flex items-center justify-center" style={{ height: REVENUE_CHART_HEIGHT }}>
            <MessageBlock message="No data for this metric" />
          </div>
        )}
      </section>
    </div>
  );
}
