/** The organiser's audience over a chosen range: eight metrics with trends and a chart of one. */
import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { ChartPanel } from "../frame/metrics/chart-panel";
import { DeltaText } from "../frame/metrics/delta-text";
import { LOADING_TEXT, NO_TREND } from "../frame/metrics/metric";
import { MetricGrid } from "../frame/metrics/metric-grid";
import { RangeSelector } from "../frame/metrics/range-selector";
import { useMetricChoice } from "../frame/metrics/use-metric-choice";
import { useRangedSeries } from "../frame/metrics/use-ranged-series";
import { dashboardStatsQuery } from "../frame/queries";
import { deriveAnalyticsMetrics } from "./analytics-metrics";
import { heroChart } from "./hero-chart";
import { analyticsTimeSeriesQuery } from "./insight-queries";

export function AnalyticsView() {
  const { range, setRange, answer, loading, loaded, dates } = useRangedSeries(analyticsTimeSeriesQuery);
  // The dashboard's event count stands in only when an answer lacks its own; loading those
  // statistics costs a request per event, so they are asked for only then, and otherwise read
  // from the cache when the dashboard already holds them.
  const lacksEventCount = loaded && typeof answer?.totals?.newEvents !== "number";
  const { data: stats } = useQuery({ ...dashboardStatsQuery, enabled: lacksEventCount });
  const totalEvents = stats?.totalEvents;
  const metrics = useMemo(() => deriveAnalyticsMetrics(answer, totalEvents), [answer, totalEvents]);
  const { metric, selected, select } = useMetricChoice(metrics);
  if (metric === undefined) return null;

  const header = (
    <div className="mb-4 flex items-start justify-between gap-4">
      <div>
        <h1 className="text-sm font-medium text-slate-400">{metric.label}</h1>
        <div className="mt-1 flex items-baseline gap-3">
          <span data-testid="hero-value" className="text-3xl font-semibold text-white tabular-nums">
            {loading ? LOADING_TEXT : metric.value}
          </span>
          <DeltaText delta={loading ? NO_TREND : metric.delta} className="text-sm" />
        </div>
      </div>
      <RangeSelector range={range} onChange={setRange} />
    </div>
  );

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6">
      <ChartPanel header={header} loading={loading} chart={heroChart(metric, dates)} />
      <MetricGrid
        metrics={metrics}
        selected={selected}
        loading={loading}
        columns={4}
        withSparklines
        onSelect={select}
      />
    </div>
  );
}
