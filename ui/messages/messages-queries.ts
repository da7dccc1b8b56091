/** What the messages view and its cards load and change through `appQueryCache`. */
import { infiniteQueryOptions, mutationOptions, queryOptions, skipToken } from "@tanstack/react-query";
import { conversationsApi, eventsApi, followApi, getPublicUser, venuesApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { MINUTE_MS, SECOND_MS } from "../frame/durations";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";
import type { Conversation, MessagePage } from "./message-records";

/** Polling is the only way news arrives: the list every 10 s, the open chat every 5 s. */
const CONVERSATIONS_POLL_MS = 10 * SECOND_MS;
const MESSAGES_POLL_MS = 5 * SECOND_MS;
/** Cards name records that change rarely. */
const CARD_STALE_MS = 5 * MINUTE_MS;

const conversationsKey = keyFamily("conversations");
const conversationMessagesKey = keyFamily<[OptionalId]>("conversation-messages");
// The same keys as the event overview and the venue detail use, so cards and views share answers.
const eventKey = keyFamily<[OptionalId]>("event");
const venueKey = keyFamily<[OptionalId]>("venue");
const publicUserKey = keyFamily<[OptionalId]>("user-public");

export const conversationsQuery = queryOptions({
  queryKey: conversationsKey.of(),
  queryFn: async (): Promise<Conversation[]> => (await conversationsApi.getConversations()).conversations ?? [],
  staleTime: CONVERSATIONS_POLL_MS,
  refetchInterval: CONVERSATIONS_POLL_MS,
});

export const conversationMessagesQuery = (conversationId: OptionalId) =>
  infiniteQueryOptions({
    queryKey: conversationMessagesKey.of(conversationId),
    queryFn: hasId(conversationId)
      ? ({ pageParam }: { pageParam: string | undefined }): Promise<MessagePage> =>
          conversationsApi.getMessages(conversationId, pageParam)
      : skipToken,
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last: MessagePage) => (last.hasMore === true && last.nextCursor ? last.nextCursor : undefined),
    staleTime: 0,
    refetchInterval: MESSAGES_POLL_MS,
  });

export interface OutgoingText {
  conversationId: BackendId;
  text: string;
}

export const sendMessageMutation = mutationOptions({
  mutationFn: ({ conversationId, text }: OutgoingText) =>
    conversationsApi.sendMessage(conversationId, { type: "text", text }),
  // Waiting for the reload keeps the message pending until the list shows the stored one.
  onSuccess: (_answer, { conversationId }) =>
    Promise.all([
      invalidateQueries(conversationMessagesKey.of(conversationId)),
      invalidateQueries(conversationsKey.all),
    ]),
});

export const markReadMutation = mutationOptions({
  mutationFn: (conversationId: BackendId) => conversationsApi.markRead(conversationId),
  onSuccess: () => invalidateQueries(conversationsKey.all),
});

export const eventCardQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: eventKey.of(eventId),
    queryFn: hasId(eventId) ? () => eventsApi.getEvent(eventId) : skipToken,
    staleTime: CARD_STALE_MS,
  });

export const venueCardQuery = (venueId: OptionalId) =>
  queryOptions({
    queryKey: venueKey.of(venueId),
    queryFn: hasId(venueId) ? () => venuesApi.getVenue(venueId) : skipToken,
    staleTime: CARD_STALE_MS,
  });

export const publicUserQuery = (userId: OptionalId) =>
  queryOptions({
    queryKey: publicUserKey.of(userId),
    // No answer at all (network, not JSON) means no card; the cache cannot hold undefined.
    queryFn: hasId(userId) ? () => getPublicUser(userId) : skipToken,
    staleTime: CARD_STALE_MS,
  });

export const rsvpMutation = mutationOptions({
  mutationFn: (eventId: BackendId) => eventsApi.rsvpToEvent(eventId),
});

export const followMutation = mutationOptions({
  mutationFn: (userId: BackendId) => followApi.follow(userId),
});
