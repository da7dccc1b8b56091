/** How a conversation is named, pictured, ordered and found in the inbox. */
import type { Conversation } from "./message-records";

export interface ConversationIdentity {
  name: string;
  avatar: string | null;
  isVerified: boolean;
  isConcierge: boolean;
}

export const CONCIERGE_TYPE = "system";
export const GROUP_TYPE = "group";
/** The letter on the concierge's placeholder: the product's initial. */
const CONCIERGE_LETTER = "T";

export function conversationIdentity(conversation: Conversation, currentUserId: unknown): ConversationIdentity {
  const other = (conversation.members ?? []).find((member) => member.userId !== currentUserId);
  let name: string;
  if (conversation.name) {
    name = conversation.name;
  } else if (other === undefined) {
    name = "Chat";
  } else {
    name = other.userName || [other.firstName, other.lastName].filter(Boolean).join(" ") || "Unknown";
  }
  return {
    name,
    avatar: conversation.imageUrl || other?.avatarUrl || null,
    isVerified: other?.isVerified === true,
    isConcierge: conversation.type === CONCIERGE_TYPE,
  };
}

/** The letter a conversation without a picture shows. */
export function placeholderLetter(identity: ConversationIdentity): string {
  return identity.isConcierge ? CONCIERGE_LETTER : identity.name.charAt(0).toUpperCase();
}

function timeOf(conversation: Conversation): number {
  if (conversation.lastMessageAt === null || conversation.lastMessageAt === undefined) return -Infinity;
  const time = new Date(conversation.lastMessageAt).getTime();
  return Number.isNaN(time) ? -Infinity : time;
}

/** The concierge first, then pinned ones, then the latest message first; no time counts as the oldest. */
export function compareConversations(a: Conversation, b: Conversation): number {
  const concierge = Number(b.type === CONCIERGE_TYPE) - Number(a.type === CONCIERGE_TYPE);
  if (concierge !== 0) return concierge;
  const pinned = Number(b.isPinned === true) - Number(a.isPinned === true);
  if (pinned !== 0) return pinned;
  const later = timeOf(b) - timeOf(a);
  return Number.isNaN(later) ? 0 : later;
}

export interface ListedConversation {
  conversation: Conversation;
  identity: ConversationIdentity;
}

/** The conversations the search keeps, in list order. */
export function listedConversations(
  conversations: readonly Conversation[],
  search: string,
  currentUserId: unknown,
): ListedConversation[] {
  const needle = search.toLowerCase();
  return [...conversations]
    .sort(compareConversations)
    .map((conversation) => ({ conversation, identity: conversationIdentity(conversation, currentUserId) }))
    .filter(
      ({ conversation, identity }) =>
        needle === "" ||
        identity.name.toLowerCase().includes(needle) ||
        (conversation.lastMessagePreview ?? "").toLowerCase().includes(needle),
    );
}

export function unreadTotal(conversations: readonly Conversation[]): number {
  return conversations.reduce((sum, conversation) => sum + (conversation.unreadCount ?? 0), 0);
}

export function unreadText(total: number): string {
  return total > 0 ? `${total} unread` : "All caught up";
}
