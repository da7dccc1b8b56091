import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import { reshapeBalance, reshapeEarnings, reshapeExternalAccounts } from "./wallet-reshape";
import type { Balance, Earnings, ExternalAccounts } from "./wallet-reshape";

export const WALLET_PAGE_SIZE = 20;

export interface AccountStatus {
  hasAccount?: boolean | null;
  chargesEnabled?: boolean | null;
  payoutsEnabled?: boolean | null;
  onboardingStatus?: string | null;
  requirements?: { currentlyDue?: string[] | null } | null;
}

export interface PayoutDestination {
  /** "bank_account", else a card. */
  type?: string | null;
  bankName?: string | null;
  brand?: string | null;
  last4?: string | null;
}

export interface Payout {
  id?: string | number;
  amount?: number | null;
  status?: string | null;
  arrivalDate?: string | number | null;
  created?: string | number | null;
  destination?: PayoutDestination | null;
}

/** The organiser's payment account: balance, earnings and payouts. Amounts are integer cents. */
export const walletApi = {
  getAccountStatus: () => apiClient.get<AccountStatus>("/api/stripe-connect/accounts/status"),
  getBalance: async (): Promise<Balance> => reshapeBalance(await apiClient.get("/api/stripe-connect/payouts/balance")),
  getExternalAccounts: async (): Promise<ExternalAccounts> =>
    reshapeExternalAccounts(await apiClient.get("/api/stripe-connect/payouts/external-accounts")),
  getEarnings: async (page = 1, limit = WALLET_PAGE_SIZE): Promise<Earnings> =>
    reshapeEarnings(await apiClient.get(apiPath`/api/stripe-connect/earnings?page=${page}&limit=${limit}`)),
  getPayouts: (page = 1, limit = WALLET_PAGE_SIZE) =>
    apiClient.get<{ payouts?: Payout[] | null }>(apiPath`/api/stripe-connect/payouts?page=${page}&limit=${limit}`),
  /** The same idempotency key on a retried request answers the first payout instead of paying twice. */
  createPayout: (amount: number, destination?: string, idempotencyKey?: string) =>
    apiClient.post(
      "/api/stripe-connect/payouts/create",
      destination === undefined ? { amount } : { amount, destination },
      idempotencyKey === undefined ? undefined : { "Idempotency-Key": idempotencyKey },
    ),
  transferFunds: () => apiClient.post("/api/stripe-connect/payouts/transfer"),
} as const;
