/** The wallet's cached answers and the payout request, which refreshes the balance and the payouts. */
import { mutationOptions, queryOptions } from "@tanstack/react-query";
import { walletApi } from "../backend/index";
import { MINUTE_MS, SECOND_MS } from "../frame/durations";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

/** The view shows the first page of earnings and of payouts only. */
const FIRST_PAGE = 1;

const accountStatusKey = keyFamily("account-status");
const balanceKey = keyFamily("balance");
const earningsKey = keyFamily<[number]>("earnings");
const payoutsKey = keyFamily<[number]>("payouts");
const externalAccountsKey = keyFamily("external-accounts");

export const accountStatusQuery = queryOptions({
  queryKey: accountStatusKey.of(),
  queryFn: () => walletApi.getAccountStatus(),
  staleTime: 30 * SECOND_MS,
});

export const balanceQuery = queryOptions({
  queryKey: balanceKey.of(),
  queryFn: () => walletApi.getBalance(),
  staleTime: 30 * SECOND_MS,
});

export const earningsQuery = queryOptions({
  queryKey: earningsKey.of(FIRST_PAGE),
  queryFn: () => walletApi.getEarnings(FIRST_PAGE),
  staleTime: 60 * SECOND_MS,
});

export const payoutsQuery = queryOptions({
  queryKey: payoutsKey.of(FIRST_PAGE),
  queryFn: () => walletApi.getPayouts(FIRST_PAGE),
  staleTime: 60 * SECOND_MS,
});

export const externalAccountsQuery = queryOptions({
  queryKey: externalAccountsKey.of(),
  queryFn: () => walletApi.getExternalAccounts(),
  staleTime: 5 * MINUTE_MS,
});

export interface PayoutRequest {
  amountCents: number;
  /** One key per amount the organiser confirms: a retry of the same request pays once. */
  idempotencyKey: string;
}

export const createPayoutMutation = mutationOptions({
  mutationFn: ({ amountCents, idempotencyKey }: PayoutRequest) =>
    walletApi.createPayout(amountCents, undefined, idempotencyKey),
  onSuccess: () => Promise.all([invalidateQueries(balanceKey.all), invalidateQueries(payoutsKey.all)]),
});
