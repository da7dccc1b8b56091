/** The organiser's events split into upcoming and past, and the search over one of the two lists. */
import type { EventSummary } from "../backend/index";

export type EventList = "upcoming" | "past";

export interface SplitEvents {
  upcoming: EventSummary[];
  past: EventSummary[];
}

/** Milliseconds of a date field, or NaN when it is missing or unreadable. */
function instant(value: string | number | null | undefined): number {
  if (value === null || value === undefined || value === "") return Number.NaN;
  return new Date(value).getTime();
}

/** An event is upcoming until its end (its start when it has none); unreadable dates count as past. */
function isUpcoming(event: EventSummary, now: number): boolean {
  const hasEnd = event.endDate !== null && event.endDate !== undefined && event.endDate !== "";
  const until = instant(hasEnd ? event.endDate : event.startDate);
  return until >= now;
}

/** Orders by start; events whose start cannot be read go last in either list. */
function byStart(direction: 1 | -1) {
  return (a: EventSummary, b: EventSummary) => {
    const first = instant(a.startDate);
    const second = instant(b.startDate);
    if (Number.isNaN(first) || Number.isNaN(second)) return Number(Number.isNaN(first)) - Number(Number.isNaN(second));
    return (first - second) * direction;
  };
}

export function splitEvents(events: readonly EventSummary[], now: number = Date.now()): SplitEvents {
  const upcoming: EventSummary[] = [];
  const past: EventSummary[] = [];
  for (const event of events) (isUpcoming(event, now) ? upcoming : past).push(event);
  return { upcoming: upcoming.sort(byStart(1)), past: past.sort(byStart(-1)) };
}

/** Events whose name or location contains the text, without regard to letter case. */
export function searchEvents(events: readonly EventSummary[], text: string): readonly EventSummary[] {
  if (text === "") return events;
  const wanted = text.toLowerCase();
  const contains = (field: string | null | undefined) => (field ?? "").toLowerCase().includes(wanted);
  return events.filter((event) => contains(event.name) || contains(event.location));
}
