/** The guests admitted at the door or turned away: the first page of each, without paging. */
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import type { BackendId } from "../backend/index";
import { Badge, badgePalette } from "../frame/badges";
import { formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { eventAttendeesQuery } from "../frame/queries";
import { InitialsCircle, attendeeName } from "./event-attendees-tab";

const CHOICES = ["approved", "denied"] as const;
type CheckInChoice = (typeof CHOICES)[number];

// The same page, search and status as the attendee list filtered the same way, so both read one
// cached answer.
const STATUS_OF: Record<CheckInChoice, string> = { approved: "checked_in", denied: "rejected" };
const FIRST_PAGE = 1;
const NO_SEARCH = "";

const capitalise = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

export function CheckInsTab({ eventId }: { eventId: BackendId }) {
  const [choice, setChoice] = useState<CheckInChoice>("approved");
  const { data, isPending } = useQuery(eventAttendeesQuery(eventId, FIRST_PAGE, NO_SEARCH, STATUS_OF[choice]));
  const guests = data?.attendees ?? [];
  const badge = choice === "approved" ? badgePalette.emerald : badgePalette.red;

  return (
    <div className="flex flex-col gap-6 p-6">
      <h1 className="text-xl font-semibold text-white">Check-Ins</h1>
      <div role="group" aria-label="Door decision" className="flex gap-2">
        {CHOICES.map((option) => (
          <button
            key={option}
            type="button"
            aria-pressed={option === choice}
            onClick={() => setChoice(option)}
            className={`rounded-lg px-3 py-1.5 text-sm ${
              option === choice ? "bg-white/10 text-white" : "text-slate-400 hover:text-slate-200"
            }`}
          >
            {capitalise(option)}
          </button>
        ))}
      </div>
      <Panel as="section" aria-label="Guests">
        {isPending ? (
          <LoadingBlock />
        ) : guests.length === 0 ? (
          <MessageBlock message={`No ${choice} guests`} />
        ) : (
          <ul className="divide-y divide-white/5">
            {guests.map((guest, index) => (
              <li key={guest.id ?? `guest-${index}`} className="flex items-center gap-3 px-4 py-3">
                <InitialsCircle person={guest} />
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium text-white">{attendeeName(guest)}</p>
                  <p className="text-xs text-slate-400">
                    {guest.checkedInAt == null ? "Not checked in" : formatRelativeTime(guest.checkedInAt)}
                  </p>
                </div>
                <Badge colour={badge}>{(guest.status ?? "").replace("_", " ")}</Badge>
              </li>
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
