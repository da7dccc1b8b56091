/**
 * What a signed-in user sees: top bar, update banner, sidebar and the main area, over the query
 * cache. A file of its own in the build, so the sign-in screen starts without any of it.
 */
import { QueryClientProvider } from "@tanstack/react-query";
import { useEffect } from "react";
import type { BackendId } from "../backend/index";
import { MainArea } from "./main-area";
import { appQueryCache } from "./query-cache";
import { Sidebar } from "./sidebar";
import { TopBar } from "./top-bar";
import { UpdateBanner } from "./update-banner";
import type { UpdateState } from "./update-watcher";
import type { ViewId } from "./view-ids";

export interface SignedInFrameProps {
  view: ViewId;
  selectedEvent: BackendId | null;
  openedVenue: BackendId | null;
  collapsed: boolean;
  update: UpdateState;
  navigate: (view: ViewId) => void;
  setView: (view: ViewId) => void;
  selectEvent: (eventId: BackendId | null) => void;
  openEvent: (eventId: BackendId) => void;
  openVenue: (venueId: BackendId) => void;
  logOut: () => void;
  toggleCollapse: () => void;
}

export function SignedInFrame(props: SignedInFrameProps) {
  const { view, selectedEvent, openedVenue, collapsed, update, navigate } = props;

  // The frame goes only when the session does; nothing it loaded may outlive the session.
  useEffect(() => () => appQueryCache.clear(), []);

  return (
    <QueryClientProvider client={appQueryCache}>
      <div className="flex h-full flex-col bg-black">
        <TopBar onSettings={() => props.setView("settings")} />
        {update.status === "ready" && update.version !== null && <UpdateBanner version={update.version} />}
        <div className="flex min-h-0 flex-1">
          <Sidebar
            activeView={view}
            selectedEvent={selectedEvent}
            collapsed={collapsed}
            onNavigate={navigate}
            onSelectEvent={props.selectEvent}
            onLogOut={props.logOut}
            onToggleCollapse={props.toggleCollapse}
          />
          <MainArea
            view={view}
            selectedEvent={selectedEvent}
            navigate={navigate}
            openEvent={props.openEvent}
            openVenue={props.openVenue}
            openedVenue={openedVenue}
          />
        </div>
      </div>
    </QueryClientProvider>
  );
}
