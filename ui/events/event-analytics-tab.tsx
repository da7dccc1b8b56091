/** One event's audience over a chosen range: six metrics and a chart of the selected one. */
import { useMemo } from "react";
import type { BackendId } from "../backend/index";
import { ChartPanel } from "../frame/metrics/chart-panel";
import { metricChart } from "../frame/metrics/metric-chart";
import { MetricGrid } from "../frame/metrics/metric-grid";
import { useMetricChoice } from "../frame/metrics/use-metric-choice";
import { useRangedSeries } from "../frame/metrics/use-ranged-series";
import { deriveEventMetrics } from "./event-analytics-metrics";
import { EVENT_CHART_HEIGHT, EVENT_CHART_LABEL_SIZE, plainNumber } from "./event-chart";
import { eventAnalyticsQuery } from "./event-queries";
import { EventTabHeader } from "./event-tab-header";

const CHART_STYLE = {
  height: EVENT_CHART_HEIGHT,
  labelSize: EVENT_CHART_LABEL_SIZE,
  fillOpacity: 0.2,
  formatAxis: plainNumber,
  formatTooltip: plainNumber,
};

export function EventAnalyticsTab({ eventId }: { eventId: BackendId }) {
  const { range, setRange, answer, loading, dates } = useRangedSeries((chosen) => eventAnalyticsQuery(eventId, chosen));
  const metrics = useMemo(() => deriveEventMetrics(answer), [answer]);
  const { metric, selected, select } = useMetricChoice(metrics);
  if (metric === undefined) return null;

  return (
    <div className="flex flex-col gap-6 p-6">
      <EventTabHeader title="Event Analytics" range={range} onRangeChange={setRange} />
      <MetricGrid metrics={metrics} selected={selected} loading={loading} columns={3} onSelect={select} />
      <ChartPanel
        label={`${metric.label} over time`}
        loading={loading}
        chart={metricChart(metric, dates, CHART_STYLE)}
      />
    </div>
  );
}
