/**
 * Which component the main area shows for each view id. The one frame module that imports the
 * views: everything else in the frame stays below them.
 */
import type { ReactNode } from "react";
import { AdminView } from "../admin/admin-view";
import { MyListView } from "../contacts/my-list-view";
import { CreateEventView } from "../create-event/create-event-view";
import { EventWorkspace } from "../events/event-workspace";
import { MyEventsView } from "../events/my-events-view";
import { AnalyticsView } from "../insights/analytics-view";
import { DashboardView } from "../insights/dashboard-view";
import { RevenueView } from "../insights/revenue-view";
import { MessagesView } from "../messages/messages-view";
import { NotificationsView } from "../notifications/notifications-view";
import { SearchView } from "../search/search-view";
import { CreatePostView } from "../social/create-post-view";
import { FeedView } from "../social/feed-view";
import { ProfileView } from "../social/profile-view";
import { TextBlastsView } from "../text-blasts/text-blasts-view";
import { MyVenuesView } from "../venues/my-venues-view";
import { VenuesView } from "../venues/venues-view";
import { WalletView } from "../wallet/wallet-view";
import type { EventWorkspaceContext, ViewContext } from "./view-context";
import type { ViewId } from "./view-ids";

type ViewRenderer = (context: ViewContext) => ReactNode;

export const viewTable: Readonly<Record<string, ViewRenderer>> = {
  feed: (context) => <FeedView {...context} />,
  search: (context) => <SearchView {...context} />,
  dashboard: (context) => <DashboardView {...context} />,
  analytics: () => <AnalyticsView />,
  revenue: () => <RevenueView />,
  "my-list": () => <MyListView />,
  contacts: () => <MyListView />,
  "my-venues": () => <MyVenuesView />,
  "my-events": (context) => <MyEventsView {...context} />,
  messaging: () => <MessagesView />,
  "text-blasts": () => <TextBlastsView />,
  wallet: () => <WalletView />,
  profile: () => <ProfileView />,
  notifications: () => <NotificationsView />,
  "create-event": (context) => <CreateEventView {...context} />,
  "create-post": (context) => <CreatePostView {...context} />,
  admin: () => <AdminView />,
  venues: (context) => <VenuesView initialVenue={context.openedVenue} />,
};

/** The event workspace on the selected event; any unknown "event-" id opens on its overview. */
export const renderEventWorkspace = (context: EventWorkspaceContext): ReactNode => <EventWorkspace {...context} />;

export function rendererFor(view: ViewId): ViewRenderer | undefined {
  return Object.hasOwn(viewTable, view) ? viewTable[view] : undefined;
}
