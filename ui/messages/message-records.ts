/** The records the messages view reads, as the catalogue group it calls hands them out. */
import type { conversationsApi, eventsApi, getPublicUser, venuesApi } from "../backend/index";

export type Conversation = NonNullable<
  Awaited<ReturnType<typeof conversationsApi.getConversations>>["conversations"]
>[number];
export type ConversationMember = NonNullable<Conversation["members"]>[number];

/** One message, with every field the chat pane reads; the backend may leave any of them out. */
export interface Message {
  id?: string | number;
  senderId?: string | number | null;
  type?: string | null;
  text?: string | null;
  createdAt?: string | number | null;
  sender?: { userName?: string | null; firstName?: string | null } | null;
  isDeleted?: boolean | null;
  mediaUrl?: string | null;
  mediaMetadata?: { duration?: number | null } | null;
}

export interface MessagePage {
  messages?: Message[] | null;
  hasMore?: boolean | null;
  nextCursor?: string | null;
}

export type EventCardRecord = Awaited<ReturnType<typeof eventsApi.getEvent>>;
export type VenueCardRecord = Awaited<ReturnType<typeof venuesApi.getVenue>>;
export type PublicUserRecord = NonNullable<Awaited<ReturnType<typeof getPublicUser>>>;
