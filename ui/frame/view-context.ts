/** What the frame hands each view: the ways to move elsewhere, and for the workspace its event and tab. */
import type { BackendId } from "../backend/index";
import type { ViewId } from "./view-ids";

export interface ViewContext {
  navigate: (view: ViewId) => void;
  /** Selects an event and opens the workspace on its overview. */
  openEvent: (eventId: BackendId) => void;
  /** Opens the venues view on one venue's detail. */
  openVenue: (venueId: BackendId) => void;
  /** The venue the venues view opens on, when one was asked for. */
  openedVenue: BackendId | null;
}

export interface EventWorkspaceContext {
  eventId: BackendId;
  /** The workspace tab to show: the view id. */
  tab: ViewId;
  navigate: (view: ViewId) => void;
}
