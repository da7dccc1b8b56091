/** View ids of the main area. Ids beginning "event-" are tabs of the event workspace. */

export const START_VIEW = "feed";
export const EVENT_VIEW_PREFIX = "event-";
export const EVENT_START_TAB = "event-overview";

/** Any text may arrive (a view may navigate to an id without an entry); the known ones are listed. */
export type ViewId = string;

export const isEventView = (view: ViewId) => view.startsWith(EVENT_VIEW_PREFIX);

export const eventWorkspaceTabs = [
  "event-overview",
  "event-analytics",
  "event-revenue",
  "event-attendees",
  "event-check-ins",
  "event-text-blast",
  "event-pricing",
  "event-team",
  "event-marketing",
  "event-geofencing",
] as const;
