/** One event's workspace: a bar of ten tabs over the content of the active one. */
import type { EventWorkspaceContext } from "../frame/view-context";
import { tabFor, workspaceTabs } from "./workspace-tabs";

export function EventWorkspace({ eventId, tab: viewId, navigate }: EventWorkspaceContext) {
  const active = tabFor(viewId);
  return (
    <div className="flex h-full flex-col">
      <nav aria-label="Event sections" className="shrink-0 overflow-x-auto border-b border-white/10">
        <div className="flex w-max px-4">
          {workspaceTabs.map((tab) => {
            const isActive = tab.id === active.id;
            const Icon = tab.icon;
            return (
              <button
                key={tab.id}
                type="button"
                aria-current={isActive ? "page" : undefined}
                onClick={() => navigate(tab.id)}
                className={`-mb-px flex items-center gap-2 border-b-2 px-3 py-3 text-sm whitespace-nowrap transition-colors ${
                  isActive ? "border-white text-white" : "border-transparent text-slate-400 hover:text-slate-200"
                }`}
              >
                <Icon size={15} strokeWidth={isActive ? 2.5 : 1.5} aria-hidden="true" className="shrink-0" />
                {tab.label}
              </button>
            );
          })}
        </div>
      </nav>
      {/* Keyed by tab, so a tab's range, page or filter starts afresh each time it is opened. */}
      <div key={active.id} data-tab={active.id} className="min-h-0 flex-1 overflow-y-auto">
        {active.content(eventId)}
      </div>
    </div>
  );
}
