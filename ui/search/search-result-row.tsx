/** One search result: its picture or kind icon, its title and second line, and its kind's pill. */
import { Calendar, MapPin, User } from "lucide-react";
import type { SearchResult } from "../backend/index";

type Kind = "event" | "venue" | "person";
const KINDS: readonly Kind[] = ["event", "venue", "person"];

const KIND_LOOK: Record<Kind, { word: string; tile: string; pill: string }> = {
  event: { word: "Event", tile: "bg-blue-500/15 text-blue-400", pill: "bg-blue-500/15 text-blue-300" },
  venue: { word: "Venue", tile: "bg-emerald-500/15 text-emerald-400", pill: "bg-emerald-500/15 text-emerald-300" },
  person: { word: "Person", tile: "bg-white/10 text-slate-400", pill: "bg-white/10 text-slate-300" },
};

export function kindOf(result: SearchResult): Kind | null {
  return KINDS.find((kind) => kind === result.type) ?? null;
}

/** The row's title: a person's names with missing parts left empty, otherwise the name. */
export function resultTitle(result: SearchResult): string {
  if (result.type === "person") return `${result.firstName ?? ""} ${result.lastName ?? ""}`.trim();
  return result.name ?? "";
}

/** The grey second line: "@" and the user name, the event's venue, or the venue's address. */
export function resultSubtitle(result: SearchResult): string {
  if (result.type === "person") return result.userName ? `@${result.userName}` : "";
  if (result.type === "event") return result.venueName ?? "";
  if (result.type === "venue") return result.address ?? "";
  return "";
}

function pictureOf(result: SearchResult): string | null | undefined {
  if (result.type === "event") return result.flyer?.url;
  if (result.type === "venue") return result.logo?.url;
  if (result.type === "person") return result.avatar?.url;
  return null;
}

function KindIcon({ kind }: { kind: Kind | null }) {
  if (kind === "event") return <Calendar size={18} aria-hidden="true" />;
  if (kind === "venue") return <MapPin size={18} aria-hidden="true" />;
  return <User size={18} aria-hidden="true" />;
}

export function SearchResultRow({ result, onOpen }: { result: SearchResult; onOpen: () => void }) {
  const kind = kindOf(result);
  const look = KIND_LOOK[kind ?? "person"];
  const picture = pictureOf(result);
  const round = kind === "person" ? "rounded-full" : "rounded-lg";
  return (
    <button
      type="button"
      onClick={onOpen}
      className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left hover:bg-white/5"
    >
      {picture ? (
        <img src={picture} alt="" className={`size-10 shrink-0 object-cover ${round}`} />
      ) : (
        <span className={`flex size-10 shrink-0 items-center justify-center rounded-lg ${look.tile}`}>
          <KindIcon kind={kind} />
        </span>
      )}
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm text-white">{resultTitle(result)}</span>
        <span className="block truncate text-xs text-quiet">{resultSubtitle(result)}</span>
      </span>
      {kind && <span className={`shrink-0 rounded-full px-2 py-0.5 text-xs ${look.pill}`}>{look.word}</span>}
    </button>
  );
}
