/**
 * Events: page 1 of the platform's events, newest first, with a search that narrows the page by
 * name and organiser (the list operation takes no search), the review actions for events awaiting
 * review, and delete with confirmation and undo.
 */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Check, Search, Trash2, X } from "lucide-react";
import { useState } from "react";
import type { AdminEvent } from "../backend/index";
import { Badge, statusBadgeColour } from "../frame/badges";
import { errorMessageOf } from "../frame/error-message";
import { formatRelativeTime } from "../frame/format";
import { Panel } from "../frame/panel";
import { Spinner } from "../frame/spinner";
import { adminEventsQuery, deleteEventMutation, restoreEventMutation, reviewEventMutation } from "./admin-queries";
import type { PendingDelete } from "./undo-bar";

const ownerName = (event: AdminEvent) => `${event.owner?.firstName ?? ""} ${event.owner?.lastName ?? ""}`;

/** Whether the event matches the search text: its name or its organiser, without regard to case. */
export function eventMatches(event: AdminEvent, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  if (wanted === "") return true;
  const haystack = `${event.name ?? ""} ${ownerName(event)} ${event.owner?.userName ?? ""}`.toLowerCase();
  return haystack.includes(wanted);
}

export interface TabActions {
  onDelete: (pending: PendingDelete) => void;
  onFailure: (text: string) => void;
}

function EventRow({ event, onDelete, onFailure }: { event: AdminEvent } & TabActions) {
  const remove = useMutation(deleteEventMutation);
  const restore = useMutation(restoreEventMutation);
  const review = useMutation(reviewEventMutation);
  const name = event.name ?? "";
  const awaiting = event.reviewState === "pending";
  const decide = (approve: boolean) =>
    event.id !== undefined &&
    review.mutate(
      { id: event.id, approve },
      { onError: (failure) => onFailure(`${approve ? "Approve" : "Reject"} failed: ${errorMessageOf(failure)}`) },
    );
  return (
    <li className="flex items-center gap-3 px-4 py-3">
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm text-white">{name}</span>
        <span className="block truncate text-xs text-quiet">by {ownerName(event)}</span>
      </span>
      {awaiting && <Badge colour={statusBadgeColour("pending")}>awaiting review</Badge>}
      {awaiting && event.reviewDecision === "rejected" && (
        <Badge colour={statusBadgeColour("rejected")}>resubmitted</Badge>
      )}
      {event.reviewState === "rejected" && <Badge colour={statusBadgeColour("rejected")}>rejected</Badge>}
      <Badge colour={statusBadgeColour(event.status)}>{event.status ?? ""}</Badge>
      <span className="w-20 shrink-0 text-right text-xs text-quiet">
        {event.createdAt !== undefined && event.createdAt !== null ? formatRelativeTime(event.createdAt) : ""}
      </span>
      {awaiting && (
        <>
          <button
            type="button"
            aria-label={`Approve ${name}`}
            onClick={() => decide(true)}
            className="text-emerald-400 hover:text-emerald-300"
          >
            <Check size={16} />
          </button>
          <button type="button" aria-label={`Reject ${name}`} onClick={() => decide(false)} className="text-amber-400">
            <X size={16} />
          </button>
        </>
      )}
      <button
        type="button"
        aria-label={`Delete ${name}`}
        onClick={() => {
          if (event.id === undefined) return;
          const id = event.id;
          onDelete({
            what: `the event “${name}”`,
            remove: () => remove.mutateAsync(id),
            restore: () => restore.mutateAsync(id),
          });
        }}
        className="text-faint hover:text-red-400"
      >
        <Trash2 size={16} />
      </button>
    </li>
  );
}

export function AdminEventsTab(actions: TabActions) {
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const { data, isPending } = useQuery(adminEventsQuery(search, page));
  const events = (data?.events ?? []).filter((event) => eventMatches(event, search));
  return (
    <div className="space-y-3">
      <label className="flex items-center gap-2 rounded-lg border border-white/10 bg-white/[0.02] px-3">
        <Search size={15} className="text-quiet" aria-hidden="true" />
        <input
          aria-label="Search events"
          placeholder="Search events..."
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setPage(1);
          }}
          className="h-9 flex-1 bg-transparent text-sm text-white outline-none placeholder:text-faint"
        />
      </label>
      <Panel className="overflow-hidden">
        {isPending ? (
          <div className="flex h-40 items-center justify-center">
            <Spinner size={24} />
          </div>
        ) : (
          <ul className="divide-y divide-white/5">
            {events.map((event) => (
              <EventRow key={String(event.id)} event={event} {...actions} />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
