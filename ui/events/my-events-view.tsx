/** The organiser's events as cards, split into upcoming and past, with a search over one list. */
import { useQuery } from "@tanstack/react-query";
import { Plus, Search } from "lucide-react";
import { useMemo, useState } from "react";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { myEventsQuery } from "../frame/queries";
import type { ViewContext } from "../frame/view-context";
import { EventCard } from "./event-card";
import { searchEvents, splitEvents } from "./event-split";
import type { EventList } from "./event-split";

const LISTS: readonly { list: EventList; label: string; empty: string }[] = [
  { list: "upcoming", label: "Upcoming", empty: "No upcoming events" },
  { list: "past", label: "Past", empty: "No past events" },
];

export function MyEventsView({ navigate, openEvent }: ViewContext) {
  const { data: events, isPending } = useQuery(myEventsQuery);
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<EventList>("upcoming");
  // Split when a list arrives; an event that ends while the view is open moves at the next load.
  const split = useMemo(() => splitEvents(events ?? []), [events]);
  const shown = searchEvents(split[chosen], search);
  const emptyText = search !== "" ? "No events found" : (LISTS.find((entry) => entry.list === chosen)?.empty ?? "");

  return (
    <div className="flex flex-col gap-5 p-6">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-white">My Events</h1>
          <p className="text-sm text-slate-400">{`${events?.length ?? 0} events`}</p>
        </div>
        <div className="flex items-center gap-3">
          <button
            type="button"
            onClick={() => navigate("create-event")}
            className="flex shrink-0 items-center gap-2 rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white"
          >
            <Plus size={16} aria-hidden="true" />
            New event
          </button>
          <label className="relative block w-64">
            <Search size={15} aria-hidden="true" className="absolute top-1/2 left-3 -translate-y-1/2 text-slate-400" />
            <input
              type="search"
              aria-label="Search events"
              placeholder="Search events..."
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              className="h-9 w-full rounded-lg border border-white/10 bg-white/[0.03] pr-3 pl-9 text-sm text-white placeholder:text-slate-400 focus:border-white/25 focus:outline-none"
            />
          </label>
        </div>
      </header>
      <div role="group" aria-label="Event list" className="flex w-fit gap-1 rounded-lg border border-white/10 p-0.5">
        {LISTS.map(({ list, label }) => (
          <button
            key={list}
            type="button"
            aria-pressed={chosen === list}
            onClick={() => setChosen(list)}
            className={`rounded-md px-3 py-1.5 text-sm transition-colors ${
              chosen === list ? "bg-white/10 text-white" : "text-slate-400 hover:text-slate-200"
            }`}
          >
            {label} <span className="tabular-nums">{split[list].length}</span>
          </button>
        ))}
      </div>
      {isPending ? (
        <LoadingBlock />
      ) : shown.length === 0 ? (
        <MessageBlock message={emptyText} />
      ) : (
        <div className="grid grid-cols-1 gap-4 lg:grid-cols-2 xl:grid-cols-3">
          {shown.map((event, index) => (
            <EventCard
              key={event.id ?? `card-${index}`}
              event={event}
              onSelect={() => {
                if (event.id !== undefined && event.id !== null) openEvent(event.id);
              }}
            />
          ))}
        </div>
      )}
    </div>
  );
}
