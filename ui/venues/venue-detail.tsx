/** One venue in full: its logo, name, address, description and the events held there. */
import { useQuery } from "@tanstack/react-query";
import { MapPin } from "lucide-react";
import type { BackendId } from "../backend/index";
import type { VenueDetail as VenueRecord } from "../backend/index";
import { LoadingBlock } from "../frame/loading-block";
import { Panel } from "../frame/panel";
import { venueEventsQuery } from "../frame/queries";
import { VenueEventRow } from "./venue-event-row";
import { VenueLogo } from "./venue-logo";
import { venueQuery } from "./venue-queries";

/** The street address, then the city and the state when present; nothing without a street address. */
export function fullAddress(venue: Pick<VenueRecord, "address" | "city" | "state">): string {
  if (!venue.address) return "";
  return [venue.address, venue.city, venue.state].filter((part) => part).join(", ");
}

export function VenueDetail({ venueId, onBack }: { venueId: BackendId; onBack: () => void }) {
  const venue = useQuery(venueQuery(venueId));
  const events = useQuery(venueEventsQuery(venueId));
  if (venue.isPending) return <LoadingBlock />;
  if (venue.isError) return <p className="p-6 text-sm text-quiet">Venue not found</p>;
  const record = venue.data;
  const address = fullAddress(record);
  const list = events.isSuccess ? events.data : [];
  return (
    <div className="flex flex-col gap-5">
      <button type="button" onClick={onBack} className="w-fit text-sm text-quiet hover:text-white">
        ← Back to venues
      </button>
      <div className="flex items-center gap-4">
        <VenueLogo logo={record.logo} size={64} placeholder={<MapPin size={24} />} />
        <div>
          <h2 className="text-xl font-semibold text-white">{record.name ?? ""}</h2>
          {address !== "" ? <p className="text-sm text-quiet">{address}</p> : null}
        </div>
      </div>
      {record.description ? (
        <Panel className="p-4 text-sm whitespace-pre-line text-body">{record.description}</Panel>
      ) : null}
      <Panel>
        <h3 className="border-b border-white/10 px-4 py-3 text-sm font-semibold text-white">Events at this venue</h3>
        {list.length === 0 ? (
          <p className="px-4 py-6 text-sm text-quiet">No events</p>
        ) : (
          <ul className="divide-y divide-white/5">
            {list.map((event, index) => (
              <VenueEventRow key={String(event.id ?? index)} event={event} />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
