/** The cross-event blasts: the history, the number of contacts a blast reaches, and the send. */
import { mutationOptions, queryOptions } from "@tanstack/react-query";
import { textBlastsApi } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

const blastsKey = keyFamily("text-blasts");
const recipientCountKey = keyFamily("recipient-count");

export const crossEventBlastsQuery = queryOptions({
  queryKey: blastsKey.of(),
  queryFn: () => textBlastsApi.getCrossEventBlasts(),
  staleTime: 30 * SECOND_MS,
});

export const crossEventRecipientCountQuery = queryOptions({
  queryKey: recipientCountKey.of(),
  queryFn: () => textBlastsApi.getCrossEventRecipientCount(),
  staleTime: 60 * SECOND_MS,
});

// The recipient count stays: sending changes nobody's reachability.
export const sendCrossEventBlastMutation = mutationOptions({
  mutationFn: (message: string) => textBlastsApi.sendCrossEventBlast(message),
  onSuccess: () => invalidateQueries(blastsKey.all),
});
