/** One event's audience over a chosen range: six metrics and a chart of the selected one. */
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { DEFAULT_TIME_RANGE } from "../backend/analytics-api";
import type { TimeRange } from "../backend/analytics-api";
import type { BackendId } from "../backend/index";
import { AreaChart, ChartLoading, preloadChart } from "../frame/chart";
import { MetricGrid } from "../insights/metric-grid";
import { bucketDates, bucketsOf } from "../insights/metric-series";
import { RangeSelector } from "../insights/range-selector";
import { deriveEventMetrics } from "./event-analytics-metrics";
import { EVENT_CHART_HEIGHT, EVENT_CHART_LABEL_SIZE, plainNumber } from "./event-chart";
import { eventAnalyticsQuery } from "./event-queries";

const FILL_OPACITY = 0.2;

export function EventAnalyticsTab({ eventId }: { eventId: BackendId }) {
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  const [selected, setSelected] = useState(0);
  useEffect(preloadChart, []);
  const series = useQuery(eventAnalyticsQuery(eventId, range));
  const metrics = useMemo(() => deriveEventMetrics(series.data), [series.data]);
  const dates = useMemo(() => bucketDates(bucketsOf(series.data?.data)), [series.data]);
  const loading = series.isPending;
  const metric = metrics[selected] ?? metrics[0];
  if (metric === undefined) return null;

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-center justify-between gap-4">
        <h1 className="text-xl font-semibold text-white">Event Analytics</h1>
        <RangeSelector range={range} onChange={setRange} />
      </header>
      <MetricGrid metrics={metrics} selected={selected} loading={loading} columns={3} onSelect={setSelected} />
      <section aria-label={`${metric.label} over time`} className="rounded-xl border border-white/10 bg-white/[0.02] p-5">
        {loading ? (
          <ChartLoading height={EVENT_CHART_HEIGHT} />
        ) : (
          <AreaChart
            label={`${metric.label} chart`}
            pointLabels={dates}
            series={[{ name: metric.label, color: metric.color, values: metric.series, fillOpacity: FILL_OPACITY }]}
            height={EVENT_CHART_HEIGHT}
            labelSize={EVENT_CHART_LABEL_SIZE}
            formatAxis={plainNumber}
            formatTooltip={plainNumber}
          />
        )}
      </section>
    </div>
  );
}
