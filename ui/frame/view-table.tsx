/** Which component the main area shows for each view id. */
import type { ReactNode } from "react";
import type { BackendId } from "../backend/index";
import { EventWorkspace } from "../events/event-workspace";
import { MyEventsView } from "../events/my-events-view";
import { AnalyticsView } from "../insights/analytics-view";
import { DashboardView } from "../insights/dashboard-view";
import { RevenueView } from "../insights/revenue-view";
import type { ViewId } from "./view-ids";

export interface ViewContext {
  navigate: (view: ViewId) => void;
  /** Selects an event and opens the workspace on its overview. */
  openEvent: (eventId: BackendId) => void;
}

export interface EventWorkspaceContext {
  eventId: BackendId;
  /** The workspace tab to show: the view id. */
  tab: ViewId;
  navigate: (view: ViewId) => void;
}

type ViewRenderer = (context: ViewContext) => ReactNode;

/** Views that are not built yet leave the main area empty. */
const notBuiltYet: ViewRenderer = () => null;

export const viewTable: Readonly<Record<string, ViewRenderer>> = {
  feed: notBuiltYet,
  search: notBuiltYet,
  dashboard: (context) => <DashboardView {...context} />,
  analytics: () => <AnalyticsView />,
  revenue: () => <RevenueView />,
  "my-list": notBuiltYet,
  contacts: notBuiltYet,
  "my-venues": notBuiltYet,
  "my-events": (context) => <MyEventsView {...context} />,
  messaging: notBuiltYet,
  "text-blasts": notBuiltYet,
  wallet: notBuiltYet,
  profile: notBuiltYet,
  notifications: notBuiltYet,
  "create-event": notBuiltYet,
  "create-post": notBuiltYet,
  admin: notBuiltYet,
  venues: notBuiltYet,
};

/** The event workspace on the selected event; any unknown "event-" id opens on its overview. */
export const renderEventWorkspace = (context: EventWorkspaceContext): ReactNode => <EventWorkspace {...context} />;

export function rendererFor(view: ViewId): ViewRenderer | undefined {
  return Object.hasOwn(viewTable, view) ? viewTable[view] : undefined;
}
