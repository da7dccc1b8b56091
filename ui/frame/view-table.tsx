/**
 * Which component the main area shows for each view id. The one frame module that imports the
 * views: everything else in the frame stays below them. Each view is fetched when first shown, so
 * the start-up bundle holds only the frame.
 */
import type { ReactNode } from "react";
import type { EventWorkspaceContext, ViewContext } from "./view-context";
import { isEventView } from "./view-ids";
import type { ViewId } from "./view-ids";
import { lazyView, preloadQuietly } from "./lazy-view";
import { LoadingBlock } from "./loading-block";
import { dashboardStatsQuery, profileQuery } from "./queries";
import { appQueryCache } from "./query-cache";

const FeedView = lazyView(async () => (await import("../social/feed-view")).FeedView, <LoadingBlock />);
const SearchView = lazyView(async () => (await import("../search/search-view")).SearchView, <LoadingBlock />);
const DashboardView = lazyView(
  async () => (await import("../insights/dashboard-view")).DashboardView,
  <LoadingBlock />,
);
const AnalyticsView = lazyView(
  async () => (await import("../insights/analytics-view")).AnalyticsView,
  <LoadingBlock />,
);
const RevenueView = lazyView(async () => (await import("../insights/revenue-view")).RevenueView, <LoadingBlock />);
const MyListView = lazyView(async () => (await import("../contacts/my-list-view")).MyListView, <LoadingBlock />);
const MyVenuesView = lazyView(async () => (await import("../venues/my-venues-view")).MyVenuesView, <LoadingBlock />);
const MyEventsView = lazyView(async () => (await import("../events/my-events-view")).MyEventsView, <LoadingBlock />);
const MessagesView = lazyView(async () => (await import("../messages/messages-view")).MessagesView, <LoadingBlock />);
const TextBlastsView = lazyView(
  async () => (await import("../text-blasts/text-blasts-view")).TextBlastsView,
  <LoadingBlock />,
);
const WalletView = lazyView(async () => (await import("../wallet/wallet-view")).WalletView, <LoadingBlock />);
const ProfileView = lazyView(async () => (await import("../social/profile-view")).ProfileView, <LoadingBlock />);
const NotificationsView = lazyView(
  async () => (await import("../notifications/notifications-view")).NotificationsView,
  <LoadingBlock />,
);
const CreateEventView = lazyView(
  async () => (await import("../create-event/create-event-view")).CreateEventView,
  <LoadingBlock />,
);
const CreatePostView = lazyView(
  async () => (await import("../social/create-post-view")).CreatePostView,
  <LoadingBlock />,
);
const AdminView = lazyView(async () => (await import("../admin/admin-view")).AdminView, <LoadingBlock />);
const VenuesView = lazyView(async () => (await import("../venues/venues-view")).VenuesView, <LoadingBlock />);
const EventWorkspace = lazyView(
  async () => (await import("../events/event-workspace")).EventWorkspace,
  <LoadingBlock />,
);

type ViewRenderer = (context: ViewContext) => ReactNode;

interface ViewEntry {
  render: ViewRenderer;
  preload(): Promise<unknown>;
}

const entry = (view: { preload(): Promise<unknown> }, render: ViewRenderer): ViewEntry => ({
  render,
  preload: () => view.preload(),
});

const viewTable: Readonly<Record<string, ViewEntry>> = {
  feed: entry(FeedView, (context) => <FeedView {...context} />),
  search: entry(SearchView, (context) => <SearchView {...context} />),
  dashboard: entry(DashboardView, (context) => <DashboardView {...context} />),
  analytics: entry(AnalyticsView, () => <AnalyticsView />),
  revenue: entry(RevenueView, () => <RevenueView />),
  "my-list": entry(MyListView, () => <MyListView />),
  contacts: entry(MyListView, () => <MyListView />),
  "my-venues": entry(MyVenuesView, () => <MyVenuesView />),
  "my-events": entry(MyEventsView, (context) => <MyEventsView {...context} />),
  messaging: entry(MessagesView, () => <MessagesView />),
  "text-blasts": entry(TextBlastsView, () => <TextBlastsView />),
  wallet: entry(WalletView, () => <WalletView />),
  profile: entry(ProfileView, () => <ProfileView />),
  notifications: entry(NotificationsView, () => <NotificationsView />),
  "create-event": entry(CreateEventView, (context) => <CreateEventView {...context} />),
  "create-post": entry(CreatePostView, (context) => <CreatePostView {...context} />),
  admin: entry(AdminView, () => <AdminView />),
  venues: entry(VenuesView, (context) => <VenuesView initialVenue={context.openedVenue} />),
};

/** The event workspace on the selected event; any unknown "event-" id opens on its overview. */
export const renderEventWorkspace = (context: EventWorkspaceContext): ReactNode => <EventWorkspace {...context} />;

export function rendererFor(view: ViewId): ViewRenderer | undefined {
  return Object.hasOwn(viewTable, view) ? viewTable[view]?.render : undefined;
}

/**
 * What a view loads first, started as soon as the view is chosen, so that its data and its code
 * arrive together instead of one after the other. Only answers that are not fresh are asked for.
 */
const firstLoads: Readonly<Record<string, () => void>> = {
  dashboard: () => {
    void appQueryCache.prefetchQuery(dashboardStatsQuery);
    void appQueryCache.prefetchQuery(profileQuery);
  },
};

export function startViewLoads(view: ViewId) {
  if (Object.hasOwn(firstLoads, view)) firstLoads[view]?.();
}

/**
 * Fetches the code of the view that a view id shows, ahead of showing it; "event-" ids fetch the
 * workspace. Unknown ids fetch nothing.
 */
export function preloadView(view: ViewId) {
  if (Object.hasOwn(viewTable, view)) preloadQuietly(viewTable[view]);
  else if (isEventView(view)) preloadQuietly(EventWorkspace);
}
