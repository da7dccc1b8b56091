/** The organiser's venues as rows; choosing one shows the events held there. */
import { useQuery } from "@tanstack/react-query";
import { ArrowLeft, Building2, MapPin } from "lucide-react";
import { useState } from "react";
import type { BackendId } from "../backend/index";
import type { VenueSummary } from "../backend/index";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { myVenuesQuery, venueEventsQuery } from "../frame/queries";
import { VenueEventRow } from "./venue-event-row";
import { VenueLogo } from "./venue-logo";

function VenueRow({ venue, onOpen }: { venue: VenueSummary; onOpen: () => void }) {
  return (
    <li>
      <button
        type="button"
        onClick={onOpen}
        className="flex w-full items-center gap-3 px-4 py-3 text-left hover:bg-white/[0.03]"
      >
        <VenueLogo logo={venue.logo} size={40} placeholder={<Building2 size={18} />} />
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-medium text-white">{venue.name ?? ""}</span>
          {venue.address ? (
            <span className="flex items-center gap-1 text-xs text-quiet">
              <MapPin size={12} aria-hidden="true" />
              {venue.address}
            </span>
          ) : null}
        </span>
        {typeof venue.eventCount === "number" ? (
          <span className="text-sm text-body tabular-nums">{`${venue.eventCount} events`}</span>
        ) : null}
      </button>
    </li>
  );
}

function VenueEventsPanel({ venueId, onBack }: { venueId: BackendId; onBack: () => void }) {
  const { data, isPending, isError } = useQuery(venueEventsQuery(venueId));
  const events = isError ? [] : (data ?? []);
  return (
    <div className="flex flex-col gap-4">
      <button type="button" onClick={onBack} className="flex w-fit items-center text-sm text-quiet hover:text-white">
        <ArrowLeft size={16} aria-hidden="true" /> Back to venues
      </button>
      <Panel>
        <h2 className="border-b border-white/10 px-4 py-3 text-sm font-semibold text-white">Venue Events</h2>
        {isPending ? (
          <LoadingBlock />
        ) : events.length === 0 ? (
          <MessageBlock message="No events at this venue" />
        ) : (
          <ul className="divide-y divide-white/5">
            {events.map((event, index) => (
              <VenueEventRow key={String(event.id ?? index)} event={event} />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}

export function MyVenuesView() {
  const [chosen, setChosen] = useState<BackendId | null>(null);
  const { data, isPending, isError } = useQuery(myVenuesQuery);
  const venues = isError ? [] : (data ?? []);
  return (
    <div className="flex flex-col gap-6 p-6">
      <header>
        <h1 className="text-2xl font-semibold text-white">My Venues</h1>
        <p className="text-sm text-quiet">Manage your venues</p>
      </header>
      {chosen !== null ? (
        <VenueEventsPanel venueId={chosen} onBack={() => setChosen(null)} />
      ) : (
        <Panel>
          {isPending ? (
            <LoadingBlock />
          ) : venues.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-12 text-sm text-quiet">
              <Building2 size={28} aria-hidden="true" />
              No venues yet
            </div>
          ) : (
            <ul aria-label="Venues" className="divide-y divide-white/5">
              {venues.map((venue, index) => (
                <VenueRow
                  key={String(venue.id ?? index)}
                  venue={venue}
                  onOpen={() => {
                    if (venue.id !== undefined) setChosen(venue.id);
                  }}
                />
              ))}
            </ul>
          )}
        </Panel>
      )}
    </div>
  );
}
