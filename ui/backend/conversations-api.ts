import { apiClient } from "./api-client";
import { apiPath, formQuery } from "./api-path";
import type { BackendId, FieldRecord } from "./backend-records";

export const MESSAGES_PAGE_SIZE = 50;

export interface ConversationMember {
  userId?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  avatarUrl?: string | null;
  isVerified?: boolean | null;
}

export interface Conversation {
  id?: BackendId;
  type?: string | null;
  name?: string | null;
  imageUrl?: string | null;
  isPinned?: boolean | null;
  unreadCount?: number | null;
  lastMessageAt?: string | number | null;
  lastMessagePreview?: string | null;
  members?: ConversationMember[] | null;
}

/** One page of messages; the message fields are read by the messages view. */
export interface MessagesPage<Message = FieldRecord> {
  messages?: Message[] | null;
  hasMore?: boolean | null;
  nextCursor?: string | null;
}

export interface OutgoingMessage {
  type: string;
  text?: string;
  [field: string]: unknown;
}

function getMessages(conversationId: BackendId, cursor?: string, limit = MESSAGES_PAGE_SIZE): Promise<MessagesPage> {
  const query = formQuery([
    ["limit", limit],
    ["cursor", cursor],
  ]);
  return apiClient.get(apiPath`/api/conversations/${conversationId}/messages?` + query);
}

/** Direct and group conversations and their messages. */
export const conversationsApi = {
  getConversations: () => apiClient.get<{ conversations?: Conversation[] | null }>("/api/conversations"),
  createConversation: (memberIds: BackendId[], name?: string) =>
    apiClient.post<Conversation>("/api/conversations", { memberIds, name }),
  getMessages,
  sendMessage: (conversationId: BackendId, message: OutgoingMessage) =>
    apiClient.post(apiPath`/api/conversations/${conversationId}/messages`, message),
  markRead: (conversationId: BackendId) => apiClient.post(apiPath`/api/conversations/${conversationId}/read`, {}),
  deleteMessage: (messageId: BackendId) => apiClient.del(apiPath`/api/conversations/messages/${messageId}`),
  pinConversation: (conversationId: BackendId) =>
    apiClient.patch(apiPath`/api/conversations/${conversationId}/pin`, {}),
  unpinConversation: (conversationId: BackendId) =>
    apiClient.patch(apiPath`/api/conversations/${conversationId}/unpin`, {}),
  leaveConversation: (conversationId: BackendId) =>
    apiClient.post(apiPath`/api/conversations/${conversationId}/leave`, {}),
} as const;
