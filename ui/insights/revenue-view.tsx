/** The organiser's earnings over a chosen range: totals, six metrics and a chart of one. */
import { useMemo } from "react";
import { ChartPanel } from "../frame/metrics/chart-panel";
import { LOADING_TEXT } from "../frame/metrics/metric";
import { MetricGrid } from "../frame/metrics/metric-grid";
import { RangeSelector } from "../frame/metrics/range-selector";
import { revenueTotals } from "../frame/metrics/revenue-totals";
import { TotalsStrip } from "../frame/metrics/totals-strip";
import { useMetricChoice } from "../frame/metrics/use-metric-choice";
import { useRangedSeries } from "../frame/metrics/use-ranged-series";
import { revenueTimeSeriesQuery } from "./insight-queries";
import { revenueChart } from "./revenue-chart";
import { deriveRevenueMetrics } from "./revenue-metrics";

const CHART_HEADING_ID = "revenue-chart";

export function RevenueView() {
  const { range, setRange, answer, loading, dates } = useRangedSeries(revenueTimeSeriesQuery);
  const metrics = useMemo(() => deriveRevenueMetrics(answer), [answer]);
  const { metric, selected, select } = useMetricChoice(metrics);
  if (metric === undefined) return null;

  const chartHeader = (
    <div className="mb-4 flex items-baseline gap-3">
      <h2 id={CHART_HEADING_ID} className="text-sm font-medium text-slate-400">
        {metric.label}
      </h2>
      <span className="text-lg font-semibold text-white tabular-nums">{loading ? LOADING_TEXT : metric.value}</span>
    </div>
  );

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-white">Revenue</h1>
          <p className="text-sm text-slate-400">Earnings across all events</p>
        </div>
        <RangeSelector range={range} onChange={setRange} />
      </header>
      <TotalsStrip loading={loading} totals={revenueTotals(answer?.totals)} />
      <MetricGrid metrics={metrics} selected={selected} loading={loading} columns={3} onSelect={select} />
      <ChartPanel
        labelledBy={CHART_HEADING_ID}
        header={chartHeader}
        loading={loading}
        chart={revenueChart(metric, dates)}
        emptyMessage="No data for this metric"
      />
    </div>
  );
}
