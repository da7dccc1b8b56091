import { useCallback, useEffect, useRef, useState } from "react";
import { clearTokens, getAccessToken, onTokensCleared, restoreSession, setTokens } from "../backend/index";
import type { BackendId } from "../backend/index";
import { lazyView, preloadQuietly, ViewLoadBoundary } from "./lazy-view";
import { SignInScreen } from "./sign-in/sign-in-screen";
import { useUpdateWatcher } from "./update-watcher";
import { EVENT_START_TAB, START_VIEW } from "./view-ids";
import type { ViewId } from "./view-ids";

function RestoringScreen() {
  return (
    <div
      role="status"
      aria-label="Restoring session"
      className="fixed inset-0 flex items-center justify-center bg-black"
    >
      <div className="size-8 animate-spin rounded-full border-2 border-brand border-t-transparent" />
    </div>
  );
}

const SignedInFrame = lazyView(async () => (await import("./signed-in-frame")).SignedInFrame, <RestoringScreen />);

/** The interface's single top-level component: session restore, the sign-in gate and the frame. */
export function AppRoot() {
  const [signedIn, setSignedIn] = useState(false);
  const [restoring, setRestoring] = useState(true);
  // These outlive sign-outs: signing in again returns to where the user was.
  const [view, setView] = useState<ViewId>(START_VIEW);
  const [selectedEvent, setSelectedEvent] = useState<BackendId | null>(null);
  const [openedVenue, setOpenedVenue] = useState<BackendId | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const update = useUpdateWatcher();
  const restoreStarted = useRef(false);

  useEffect(() => {
    // Development mode runs effects twice; the session is restored once.
    if (restoreStarted.current) return;
    restoreStarted.current = true;
    void (async () => {
      await restoreSession();
      setSignedIn((await getAccessToken()) !== null);
      setRestoring(false);
    })();
  }, []);

  // A session that ends under the frame (signed out from another device, or refused renewal) goes
  // back to the sign-in screen; the frame, going, drops everything it loaded.
  useEffect(() => onTokensCleared(() => setSignedIn(false)), []);

  const signIn = useCallback(() => setSignedIn(true), []);

  const logOut = useCallback(async () => {
    await clearTokens();
  }, []);

  const openEvent = useCallback((eventId: BackendId) => {
    setSelectedEvent(eventId);
    setView(EVENT_START_TAB);
  }, []);

  const openVenue = useCallback((venueId: BackendId) => {
    setOpenedVenue(venueId);
    setView("venues");
  }, []);

  // Any other way into a view leaves the venue that was opened behind.
  const navigate = useCallback((next: ViewId) => {
    setOpenedVenue(null);
    setView(next);
  }, []);

  const toggleCollapse = useCallback(() => setCollapsed((isCollapsed) => !isCollapsed), []);

  if (restoring) return <RestoringScreen />;
  if (!signedIn) return <SignInScreen onVerified={setTokens} onSignIn={signIn} onCodeRequested={preloadFrame} />;

  return (
    <ViewLoadBoundary>
      <SignedInFrame
        view={view}
        selectedEvent={selectedEvent}
        openedVenue={openedVenue}
        collapsed={collapsed}
        update={update}
        navigate={navigate}
        setView={setView}
        selectEvent={setSelectedEvent}
        openEvent={openEvent}
        openVenue={openVenue}
        logOut={() => void logOut()}
        toggleCollapse={toggleCollapse}
      />
    </ViewLoadBoundary>
  );
}

/** While the person types the code, the frame they are about to see is fetched. */
function preloadFrame() {
  preloadQuietly(SignedInFrame);
}
