/** Loaded pages into one time-ordered list, cut into day groups and runs of one sender. */
import { formatLongDate } from "../frame/format";
import type { Message, MessagePage } from "./message-records";

/** Pages arrive newest first, each newest first; the chat reads oldest first. */
export function assembleMessages(pages: readonly MessagePage[]): Message[] {
  return [...pages].reverse().flatMap((page) => [...(page.messages ?? [])].reverse());
}

export interface LaidOutMessage {
  message: Message;
  isOwn: boolean;
  /** The sender's name above the bubble, or null when none is shown. */
  senderName: string | null;
  /** Whether the time goes under this bubble (the last of its run). */
  endsRun: boolean;
}

export interface DayGroup {
  date: string;
  messages: LaidOutMessage[];
}

function senderNameOf(message: Message): string | null {
  if (!message.sender) return null;
  return message.sender.userName || message.sender.firstName || "Unknown";
}

export function layOutMessages(messages: readonly Message[], currentUserId: unknown, isGroup: boolean): DayGroup[] {
  const groups: DayGroup[] = [];
  messages.forEach((message, index) => {
    const date = formatLongDate(message.createdAt ?? "");
    let group = groups.at(-1);
    if (group === undefined || group.date !== date) {
      group = { date, messages: [] };
      groups.push(group);
    }
    const previous = group.messages.at(-1)?.message;
    const next = messages[index + 1];
    const startsRun = previous === undefined || previous.senderId !== message.senderId;
    const nextInGroup = next !== undefined && formatLongDate(next.createdAt ?? "") === date;
    const endsRun = !nextInGroup || next.senderId !== message.senderId;
    const isOwn = message.senderId === currentUserId;
    const showName = isGroup && !isOwn && message.type !== "system" && startsRun;
    group.messages.push({ message, isOwn, senderName: showName ? senderNameOf(message) : null, endsRun });
  });
  return groups;
}

const CLOCK_TIME = new Intl.DateTimeFormat("en-US", { hour: "numeric", minute: "2-digit" });

export function formatClockTime(input: string | number | null | undefined): string {
  if (input === null || input === undefined) return "";
  const date = new Date(input);
  return Number.isNaN(date.getTime()) ? "" : CLOCK_TIME.format(date);
}

/** "Voice message" and, for a known non-zero length, the whole seconds ("Voice message 13s"). */
export function voiceLabel(duration: number | null | undefined): { label: string; seconds: string | null } {
  return {
    label: "Voice message",
    seconds: duration ? `${Math.round(duration)}s` : null,
  };
}
