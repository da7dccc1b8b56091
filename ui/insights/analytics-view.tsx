/** The organiser's audience over a chosen range: eight metrics with trends and a chart of one. */
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { DEFAULT_TIME_RANGE } from "../backend/analytics-api";
import type { TimeRange } from "../backend/analytics-api";
import { ChartLoading, preloadChart } from "../frame/chart";
import { dashboardStatsQuery } from "../frame/queries";
import { deriveAnalyticsMetrics } from "./analytics-metrics";
import { DeltaText } from "./delta-text";
import { HERO_CHART_HEIGHT, HeroChart } from "./hero-chart";
import { analyticsTimeSeriesQuery } from "./insight-queries";
import { LOADING_TEXT } from "./metric";
import { MetricGrid } from "./metric-grid";
import { bucketDates, bucketsOf } from "./metric-series";
import { RangeSelector } from "./range-selector";

const NO_TREND = { text: "\u2014", positive: true } as const;

export function AnalyticsView() {
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  const [selected, setSelected] = useState(0);
  // The chart's code is fetched while the first series loads, not after it.
  useEffect(preloadChart, []);
  const series = useQuery(analyticsTimeSeriesQuery(range));
  // The dashboard's event count stands in only when an answer lacks its own; loading those
  // statistics costs a request per event, so they are asked for only then, and otherwise read
  // from the cache when the dashboard already holds them.
  const lacksEventCount = series.isSuccess && typeof series.data?.totals?.newEvents !== "number";
  const { data: stats } = useQuery({ ...dashboardStatsQuery, enabled: lacksEventCount });
  const totalEvents = stats?.totalEvents;
  const metrics = useMemo(() => deriveAnalyticsMetrics(series.data, totalEvents), [series.data, totalEvents]);
  const dates = useMemo(() => bucketDates(bucketsOf(series.data?.data)), [series.data]);
  const loading = series.isPending;
  const metric = metrics[selected] ?? metrics[0];
  if (metric === undefined) return null;

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-6 p-6">
      <section className="rounded-xl border border-white/10 bg-white/[0.02] p-5">
        <div className="flex items-start justify-between gap-4">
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
        <div className="mt-4">
          {loading ? <ChartLoading height={HERO_CHART_HEIGHT} /> : <HeroChart metric={metric} dates={dates} />}
        </div>
      </section>
      <MetricGrid metrics={metrics} selected={selected} loading={loading} columns={4} withSparklines onSelect={setSelected} />
    </div>
  );
}
