#pragma once
// The wallet's background step: releases earnings whose hold has ended and records what the
// payment service did with accounts and payouts. Every server may run it on one database: each
// move is a conditional update that only one of them wins.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "store/database.hpp"
#include "wallet/payment_provider.hpp"

namespace tavelo::wallet {

// One pass; answers how many earnings and payouts moved.
result<std::int64_t> run_wallet_step(store::database& db, payment_provider& provider, std::int64_t now_ms);

class wallet_worker {
 public:
  wallet_worker(store::database& db, payment_provider& provider, const clock& time, std::chrono::milliseconds every);
  ~wallet_worker();
  wallet_worker(const wallet_worker&) = delete;
  wallet_worker& operator=(const wallet_worker&) = delete;

 private:
  void run(std::stop_token stop);

  store::database& db_;
  payment_provider& provider_;
  const clock& time_;
  std::chrono::milliseconds every_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace tavelo::wallet
