/** The pieces of a concierge text: plain text and the cards its tokens name. */

export type CardKind = "event" | "venue" | "user";

export type Segment = { type: "text"; value: string } | { type: CardKind; value: string };

/** [EVENT:12], [VENUE:3], [USER:7]: upper-case kinds and decimal ids only. */
const CARD_TOKEN = /\[(EVENT|VENUE|USER):(\d+)\]/g;

export function hasCardToken(text: string): boolean {
  return new RegExp(CARD_TOKEN.source).test(text);
}

export function cardSegments(text: string): Segment[] {
  const segments: Segment[] = [];
  const pushText = (piece: string) => {
    const trimmed = piece.trim();
    if (trimmed !== "") segments.push({ type: "text", value: trimmed });
  };
  let from = 0;
  for (const match of text.matchAll(CARD_TOKEN)) {
    pushText(text.slice(from, match.index));
    segments.push({ type: (match[1] ?? "").toLowerCase() as CardKind, value: match[2] ?? "" });
    from = match.index + match[0].length;
  }
  pushText(text.slice(from));
  return segments;
}
