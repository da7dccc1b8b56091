/** The small live cards a concierge message shows for the events, venues and people it names. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Calendar, MapPin, User } from "lucide-react";
import { useState } from "react";
import type { ReactNode } from "react";
import { VerifiedBadge } from "../frame/badges";
import { formatLongDate } from "../frame/format";
import { Spinner } from "../frame/spinner";
import { eventCardQuery, followMutation, publicUserQuery, rsvpMutation, venueCardQuery } from "./messages-queries";

const CARD_FRAME = "w-[240px] overflow-hidden rounded-xl border border-white/10 bg-white/[0.03]";
const CARD_BUTTON =
  "w-full rounded-lg bg-brand px-3 py-1.5 text-sm font-medium text-black hover:bg-brand-soft disabled:cursor-default disabled:bg-white/10 disabled:text-slate-300";

export function ShareCardLoading({ compact }: { compact: boolean }) {
  return (
    <div className={`${CARD_FRAME} flex items-center justify-center ${compact ? "h-16" : "h-40"}`}>
      <span role="status" aria-label="Loading card" className="text-brand">
        <Spinner size={compact ? 14 : 18} />
      </span>
    </div>
  );
}

/** Busy while the call runs, done after it succeeded; a failure returns to where it was. */
function useCardAction(run: () => Promise<unknown>) {
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const act = async () => {
    setBusy(true);
    try {
      await run();
      setDone(true);
    } catch {
      // The button shows its label again; the card has nowhere to say more.
    } finally {
      setBusy(false);
    }
  };
  return { busy, done, act: () => void act() };
}

function Picture({
  url,
  contain,
  height,
  children,
}: {
  url: string | null;
  contain: boolean;
  height: string;
  children: ReactNode;
}) {
  if (url) {
    return (
      <div className={`${height} ${contain ? "bg-black" : ""}`}>
        <img src={url} alt="" className={`h-full w-full ${contain ? "object-contain" : "object-cover"}`} />
      </div>
    );
  }
  return <div className="flex h-20 items-center justify-center bg-white/5 text-slate-400">{children}</div>;
}

export function EventShareCard({ eventId }: { eventId: number }) {
  const { data: event, isPending, isError } = useQuery(eventCardQuery(eventId));
  const rsvp = useMutation(rsvpMutation);
  const { busy, done, act } = useCardAction(() => rsvp.mutateAsync(eventId));
  if (isPending) return <ShareCardLoading compact={false} />;
  if (isError || !event) return null;
  const registered = done || event.isUserRegistered === true;
  const label = busy ? "..." : registered ? "RSVP'd" : event.isPaid ? "Buy Ticket" : "RSVP";
  const picture = event.flyer?.url || event.imageUrl || null;
  return (
    <article className={CARD_FRAME} aria-label={event.name ?? "Event"}>
      {picture ? (
        <div className="h-40 bg-black">
          <img src={picture} alt="" className="h-full w-full object-contain" />
        </div>
      ) : (
        <div className="flex h-28 items-center justify-center bg-white/5 text-slate-400">
          <Calendar size={28} aria-hidden="true" />
        </div>
      )}
      <div className="flex flex-col gap-1 p-3">
        <p className="line-clamp-2 text-sm font-semibold text-white">{event.name}</p>
        {event.startDate ? <p className="text-xs text-slate-400">{formatLongDate(event.startDate)}</p> : null}
        {event.location ? (
          <p className="flex items-center gap-1 text-xs text-slate-400">
            <MapPin size={12} aria-hidden="true" />
            {event.location}
          </p>
        ) : null}
        <button type="button" className={`mt-2 ${CARD_BUTTON}`} disabled={busy || registered} onClick={act}>
          {label}
        </button>
      </div>
    </article>
  );
}

export function UserShareCard({ userId }: { userId: number }) {
  const { data: user, isPending, isError } = useQuery(publicUserQuery(userId));
  const follow = useMutation(followMutation);
  const { busy, done, act } = useCardAction(() => follow.mutateAsync(userId));
  if (isPending) return <ShareCardLoading compact />;
  if (isError || !user) return null;
  const following = done || user.isFollowing === true;
  const avatar = user.avatar?.url || user.avatarUrl || null;
  const name = [user.firstName, user.lastName].filter(Boolean).join(" ");
  return (
    <article className={`${CARD_FRAME} flex items-center gap-3 p-3`} aria-label={`@${user.userName ?? ""}`}>
      {avatar ? (
        <img src={avatar} alt="" className="h-11 w-11 shrink-0 rounded-full object-cover" />
      ) : (
        <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-full bg-white/10 text-slate-400">
          <User size={20} aria-hidden="true" />
        </span>
      )}
      <div className="min-w-0 flex-1">
        <p className="flex items-center gap-1 truncate text-sm font-semibold text-white">
          @{user.userName}
          {user.isVerified ? <VerifiedBadge size={14} /> : null}
        </p>
        {name ? <p className="truncate text-xs text-slate-400">{name}</p> : null}
      </div>
      <div className="w-24 shrink-0">
        <button type="button" className={CARD_BUTTON} disabled={busy || following} onClick={act}>
          {busy ? "..." : following ? "Following" : "Follow"}
        </button>
      </div>
    </article>
  );
}

export function VenueShareCard({ venueId }: { venueId: number }) {
  const { data: venue, isPending, isError } = useQuery(venueCardQuery(venueId));
  const [done, setDone] = useState(false);
  if (isPending) return <ShareCardLoading compact={false} />;
  if (isError || !venue) return null;
  const picture = venue.imageUrl || venue.logo?.url || null;
  const place = [venue.city, venue.state].filter(Boolean).join(", ");
  return (
    <article className={CARD_FRAME} aria-label={venue.name ?? "Venue"}>
      <Picture url={picture} contain={false} height="h-28">
        <MapPin size={24} aria-hidden="true" />
      </Picture>
      <div className="flex flex-col gap-1 p-3">
        <p className="line-clamp-2 text-sm font-semibold text-white">{venue.name}</p>
        {place ? (
          <p className="flex items-center gap-1 text-xs text-slate-400">
            <MapPin size={12} aria-hidden="true" />
            {place}
          </p>
        ) : null}
        {/* The catalogue has no venue follow; the card only remembers the press while it is shown. */}
        <button type="button" className={`mt-2 ${CARD_BUTTON}`} disabled={done} onClick={() => setDone(true)}>
          {done ? "Following" : "Follow"}
        </button>
      </div>
    </article>
  );
}
