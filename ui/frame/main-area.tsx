import { useEffect } from "react";
import type { BackendId } from "../backend/index";
import { ViewLoadBoundary } from "./lazy-view";
import type { ViewContext } from "./view-context";
import { isEventView } from "./view-ids";
import type { ViewId } from "./view-ids";
import { rendererFor, renderEventWorkspace, startViewLoads } from "./view-table";

export interface MainAreaProps extends ViewContext {
  view: ViewId;
  selectedEvent: BackendId | null;
}

/** Exactly one view at a time; a view's own state goes when another is chosen. */
export function MainArea({ view, selectedEvent, ...context }: MainAreaProps) {
  const render = rendererFor(view);
  // The view's data is asked for while its code is still on the way.
  useEffect(() => startViewLoads(view), [view]);
  let content;
  // The workspace stays the same view while its tabs change; any other change replaces the view.
  let key = view;
  const { navigate, openedVenue } = context;
  if (render !== undefined) {
    // Opening another venue from elsewhere starts the venues view afresh on it.
    if (openedVenue !== null) key = `${view}:${String(openedVenue)}`;
    content = render(context);
  } else if (selectedEvent !== null) {
    if (isEventView(view)) {
      key = `event-workspace:${selectedEvent}`;
      content = renderEventWorkspace({ eventId: selectedEvent, tab: view, navigate });
    } else {
      content = null;
    }
  } else {
    content = (
      <div className="flex h-full items-center justify-center text-sm text-slate-500">
        Select an event from My Events
      </div>
    );
  }
  return (
    <main key={key} data-view={view} className="min-w-0 flex-1 overflow-y-auto">
      {/* The main element is keyed by the view, so each view starts with a fresh boundary. */}
      <ViewLoadBoundary>{content}</ViewLoadBoundary>
    </main>
  );
}
