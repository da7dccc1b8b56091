/** The organiser's venues as a grid of cards; choosing one shows its detail. */
import { useQuery } from "@tanstack/react-query";
import { MapPin } from "lucide-react";
import { useState } from "react";
import type { BackendId } from "../backend/index";
import type { VenueSummary } from "../backend/index";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { myVenuesQuery } from "../frame/queries";
import { VenueDetail } from "./venue-detail";
import { VenueLogo } from "./venue-logo";

function VenueCard({ venue, onOpen }: { venue: VenueSummary; onOpen: () => void }) {
  const counts = [
    typeof venue.eventCount === "number" ? `${venue.eventCount} events` : null,
    typeof venue.followerCount === "number" ? `${venue.followerCount} followers` : null,
  ].filter((part) => part !== null);
  return (
    <Panel as="button" type="button" interactive onClick={onOpen} className="flex flex-col gap-3 p-4 text-left">
      <span className="flex items-center gap-3">
        <VenueLogo logo={venue.logo} size={48} placeholder={<MapPin size={20} />} />
        <span className="min-w-0">
          <span className="block truncate font-medium text-white">{venue.name ?? ""}</span>
          {venue.address ? <span className="block truncate text-sm text-quiet">{venue.address}</span> : null}
        </span>
      </span>
      {counts.length > 0 ? <span className="text-xs text-quiet">{counts.join(" · ")}</span> : null}
    </Panel>
  );
}

/** `initialVenue` opens the view on that venue's detail, as a search result does. */
export function VenuesView({ initialVenue = null }: { initialVenue?: BackendId | null }) {
  const [chosen, setChosen] = useState<BackendId | null>(initialVenue);
  const { data, isPending, isError } = useQuery(myVenuesQuery);
  const venues = isError ? [] : (data ?? []);
  return (
    <div className="flex flex-col gap-6 p-6">
      <h1 className="text-2xl font-semibold text-white">My Venues</h1>
      {chosen !== null ? (
        <VenueDetail venueId={chosen} onBack={() => setChosen(null)} />
      ) : isPending ? (
        <LoadingBlock />
      ) : venues.length === 0 ? (
        <MessageBlock message="No venues yet" />
      ) : (
        <div className="grid grid-cols-2 gap-4">
          {venues.map((venue, index) => (
            <VenueCard
              key={String(venue.id ?? index)}
              venue={venue}
              onOpen={() => {
                if (venue.id !== undefined) setChosen(venue.id);
              }}
            />
          ))}
        </div>
      )}
    </div>
  );
}
