/** A message text: plain, or in the concierge conversation cut into text pieces and live cards. */
import { cardSegments, hasCardToken } from "./card-segments";
import { EventShareCard, UserShareCard, VenueShareCard } from "./share-cards";

const PLAIN = "whitespace-pre-wrap break-words";

export function ConciergeMessageText({ text, isConcierge }: { text: string; isConcierge: boolean }) {
  if (!isConcierge || !hasCardToken(text)) return <p className={PLAIN}>{text}</p>;
  return (
    <div className="flex flex-col gap-2">
      {cardSegments(text).map((segment, index) => {
        const key = `${index}-${segment.type}`;
        switch (segment.type) {
          case "text":
            return (
              <p key={key} className={PLAIN}>
                {segment.value}
              </p>
            );
          case "event":
            return <EventShareCard key={key} eventId={Number(segment.value)} />;
          case "venue":
            return <VenueShareCard key={key} venueId={Number(segment.value)} />;
          case "user":
            return <UserShareCard key={key} userId={Number(segment.value)} />;
        }
      })}
    </div>
  );
}
