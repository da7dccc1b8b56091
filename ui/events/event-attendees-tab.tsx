/** The event's guest list: server-side search, a status filter, per-status counts and paging. */
import { useQuery } from "@tanstack/react-query";
import { ChevronLeft, ChevronRight, Search } from "lucide-react";
import { useState } from "react";
import type { BackendId, eventsApi } from "../backend/index";
import { Badge, statusBadgeColour, tierBadgeColour } from "../frame/badges";
import { formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { ATTENDEES_PAGE_SIZE, eventAttendeesQuery } from "../frame/queries";
import { AttendeeExport } from "./attendee-export";

export type Attendee = NonNullable<Awaited<ReturnType<typeof eventsApi.getEventAttendees>>["attendees"]>[number];

/** The filters offered, in order; "all" sends no status. */
export const ATTENDEE_FILTERS = ["all", "confirmed", "pending", "checked_in", "rejected"] as const;
type AttendeeFilter = (typeof ATTENDEE_FILTERS)[number];

const STATISTICS = [
  ["Total", "totalAttendees"],
  ["Signed Up", "signedUpAttendees"],
  ["Checked In", "checkedInAttendees"],
  ["Verified", "verifiedAttendees"],
  ["Pending", "pendingAttendees"],
] as const;

const capitaliseWords = (text: string) => text.replace(/\b\w/g, (letter) => letter.toUpperCase());

/** "checked_in" reads "Checked In"; only the first underscore becomes a blank. */
export const statusLabel = (status: string) => capitaliseWords(status.replace("_", " "));

const filterLabel = (filter: AttendeeFilter) =>
  filter === "all" ? "All" : capitaliseWords(filter.replaceAll("_", " "));

/** The first letters of the first and last name, upper-cased; a missing name gives no letter. */
export function initialsOf(person: Pick<Attendee, "firstName" | "lastName">): string {
  return `${person.firstName?.charAt(0) ?? ""}${person.lastName?.charAt(0) ?? ""}`.toUpperCase();
}

export const attendeeName = (person: Pick<Attendee, "firstName" | "lastName">) =>
  `${person.firstName ?? ""} ${person.lastName ?? ""}`.trim();

function avatarUrl(avatar: Attendee["avatar"]): string | undefined {
  if (typeof avatar === "string") return avatar === "" ? undefined : avatar;
  return avatar?.url ?? undefined;
}

export function InitialsCircle({ person }: { person: Pick<Attendee, "firstName" | "lastName"> }) {
  return (
    <div
      aria-hidden="true"
      className="flex size-8 shrink-0 items-center justify-center rounded-full bg-white/[0.08] text-xs font-semibold text-slate-300"
    >
      {initialsOf(person)}
    </div>
  );
}

function AttendeeRow({ attendee }: { attendee: Attendee }) {
  const picture = avatarUrl(attendee.avatar);
  const status = attendee.status ?? "";
  return (
    <li className="grid grid-cols-[2fr_1fr_2fr_1fr] items-center gap-3 px-4 py-3">
      <div className="flex min-w-0 items-center gap-3">
        {picture ? (
          <img src={picture} alt="" className="size-8 shrink-0 rounded-full object-cover" />
        ) : (
          <InitialsCircle person={attendee} />
        )}
        <div className="min-w-0">
          <p className="truncate text-sm font-medium text-white">{attendeeName(attendee)}</p>
          {attendee.userName ? <p className="truncate text-xs text-slate-400">@{attendee.userName}</p> : null}
        </div>
      </div>
      <div>
        <Badge colour={statusBadgeColour(status)}>{statusLabel(status)}</Badge>
      </div>
      <div className="flex flex-wrap gap-1">
        {(attendee.tags ?? []).map((tag, index) => (
          <Badge key={`${tag}-${index}`} colour={tierBadgeColour(tag)}>
            {tag}
          </Badge>
        ))}
      </div>
      <p className="text-xs text-slate-400">
        {attendee.createdAt == null ? "" : formatRelativeTime(attendee.createdAt)}
      </p>
    </li>
  );
}

export function AttendeesTab({ eventId }: { eventId: BackendId }) {
  const [page, setPage] = useState(1);
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<AttendeeFilter>("all");
  const { data, isPending } = useQuery(eventAttendeesQuery(eventId, page, search, filter === "all" ? "" : filter));
  const attendees = data?.attendees ?? [];
  const total = typeof data?.total === "number" ? data.total : 0;
  const statistics = data?.statistics;

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-center justify-between gap-4">
        <div>
          <h1 className="text-xl font-semibold text-white">Attendees</h1>
          <p className="text-sm text-slate-400">{`${total} total`}</p>
        </div>
        <div className="flex items-center gap-3">
          <AttendeeExport eventId={eventId} search={search} status={filter === "all" ? "" : filter} />
          <form
            role="search"
            className="relative"
            onSubmit={(submitted) => {
              submitted.preventDefault();
              setSearch(typed.trim());
              setPage(1);
            }}
          >
            <Search
              size={16}
              aria-hidden="true"
              className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-slate-400"
            />
            <input
              type="search"
              aria-label="Search attendees"
              placeholder="Search..."
              value={typed}
              onChange={(changed) => setTyped(changed.target.value)}
              className="w-64 rounded-lg border border-white/10 bg-white/[0.03] py-2 pr-3 pl-9 text-sm text-white placeholder:text-slate-500"
            />
          </form>
        </div>
      </header>

      {statistics ? (
        <div className="grid grid-cols-5 gap-3">
          {STATISTICS.map(([label, field]) => (
            <Panel key={label} className="p-3">
              <p className="text-lg font-semibold text-white" data-stat={label}>
                {statistics[field] ?? 0}
              </p>
              <p className="text-xs text-slate-400">{label}</p>
            </Panel>
          ))}
        </div>
      ) : null}

      <div role="group" aria-label="Status filter" className="flex gap-2">
        {ATTENDEE_FILTERS.map((option) => (
          <button
            key={option}
            type="button"
            aria-pressed={option === filter}
            onClick={() => {
              setFilter(option);
              setPage(1);
            }}
            className={`rounded-lg px-3 py-1.5 text-sm ${
              option === filter ? "bg-white/10 text-white" : "text-slate-400 hover:text-slate-200"
            }`}
          >
            {filterLabel(option)}
          </button>
        ))}
      </div>

      <Panel as="section" aria-label="Attendee list">
        <div className="grid grid-cols-[2fr_1fr_2fr_1fr] gap-3 border-b border-white/5 px-4 py-2 text-xs font-medium text-slate-400 uppercase">
          <span>Name</span>
          <span>Status</span>
          <span>Tags</span>
          <span>Joined</span>
        </div>
        {isPending ? (
          <LoadingBlock />
        ) : attendees.length === 0 ? (
          <MessageBlock message="No attendees" />
        ) : (
          <ul className="divide-y divide-white/5">
            {attendees.map((attendee, index) => (
              <AttendeeRow key={attendee.id ?? `attendee-${index}`} attendee={attendee} />
            ))}
          </ul>
        )}
      </Panel>

      {total > ATTENDEES_PAGE_SIZE ? (
        <nav aria-label="Pages" className="flex items-center justify-between">
          <span className="text-sm text-slate-400">{`Page ${page}`}</span>
          <div className="flex gap-2">
            <button
              type="button"
              aria-label="Previous page"
              disabled={page === 1}
              onClick={() => setPage(page - 1)}
              className="rounded-lg bg-white/[0.04] p-2 text-slate-300 disabled:opacity-40"
            >
              <ChevronLeft size={16} aria-hidden="true" />
            </button>
            <button
              type="button"
              aria-label="Next page"
              disabled={data?.hasNext !== true}
              onClick={() => setPage(page + 1)}
              className="rounded-lg bg-white/[0.04] p-2 text-slate-300 disabled:opacity-40"
            >
              <ChevronRight size={16} aria-hidden="true" />
            </button>
          </div>
        </nav>
      ) : null}
    </div>
  );
}
